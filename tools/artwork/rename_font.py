#!/usr/bin/python3
"""Makes the launcher's display font "Impress BT" from a freely licensed TrueType font.

The launcher asks for the family "Impress BT" by name, so the font we ship must carry exactly
that family, style and PostScript name. The source font's licence (SIL OFL 1.1) reserves its
original name for unmodified copies, so a renamed derivative is also what the licence asks for.

    rename_font.py [SOURCE.ttf] OUTPUT.ttf

Needs Debian's python3-fonttools. The default source is Debian's fonts-sil-andika.
"""
import sys

from fontTools.ttLib import TTFont

FAMILY = "Impress BT"
STYLE = "Regular"
POSTSCRIPT_NAME = "ImpressBT-Regular"
DEFAULT_SOURCE = "/usr/share/fonts/truetype/andika/Andika-Regular.ttf"

# name table IDs (OpenType): 1 family, 2 subfamily, 3 unique id, 4 full name, 6 PostScript
# name, 7 trademark, 10 description, 16/17 typographic family/subfamily.
FAMILY_ID, STYLE_ID, UNIQUE_ID, FULL_NAME_ID, POSTSCRIPT_ID = 1, 2, 3, 4, 6
TRADEMARK_ID, DESCRIPTION_ID, TYPO_FAMILY_ID, TYPO_STYLE_ID = 7, 10, 16, 17


# The launcher sets its texts in short labels (the status line is 26 pixels high for 22 points).
# The source font reserves room for stacked diacritics, a line 1.6 em high, which would make
# every status text shrink to about half size. A line that just holds the letters the launcher
# shows keeps them whole: the tallest are the capitals with an accent (É, Å, Ž, Ѐ reach 2030),
# the deepest the cedillas and commas below (Ģ reaches -536). A shorter ascent puts accents
# above the line, where a label's top edge (and on Windows the font's own clip) cuts them.
LINE_ASCENT = 2040   # font units at 2048 per em
LINE_DESCENT = 540


# The version labels are 110 pixels wide for 10 points: "Launcher: Unknown" needs a face about
# an eighth narrower than the source font, so the letters are condensed to this width.
CONDENSE = 0.87


def condense(font, factor):
    """Scales every glyph and advance horizontally by `factor`.

    Glyphs are redrawn outline by outline (composites come out flattened). Hinting, which
    addresses the old coordinates, and the positioning tables, whose offsets would no longer
    match, are dropped; the font then renders with the rasteriser's own hinting and no kerning.
    """
    from fontTools.misc.transform import Transform
    from fontTools.pens.transformPen import TransformPen
    from fontTools.pens.ttGlyphPen import TTGlyphPen

    glyph_set = font.getGlyphSet()
    glyf, hmtx = font["glyf"], font["hmtx"]
    scale = Transform(factor, 0, 0, 1, 0, 0)
    redrawn = {}
    for name in font.getGlyphOrder():
        pen = TTGlyphPen(glyph_set)
        glyph_set[name].draw(TransformPen(pen, scale))
        redrawn[name] = pen.glyph()
    for name, glyph in redrawn.items():
        glyf[name] = glyph
        glyph.recalcBounds(glyf)
        advance, _ = hmtx[name]
        hmtx[name] = (round(advance * factor), getattr(glyph, "xMin", 0))
    for table in ("fpgm", "prep", "cvt ", "GPOS", "GDEF", "Silt"):
        if table in font:
            del font[table]
    font["maxp"].maxSizeOfInstructions = 0
    font["OS/2"].recalcAvgCharWidth(font)
    font["head"].flags &= ~0x0008  # no longer instructed to round advances


def tighten_line_height(font):
    hhea, os2 = font["hhea"], font["OS/2"]
    hhea.ascent, hhea.descent, hhea.lineGap = LINE_ASCENT, -LINE_DESCENT, 0
    os2.sTypoAscender, os2.sTypoDescender, os2.sTypoLineGap = LINE_ASCENT, -LINE_DESCENT, 0
    os2.usWinAscent, os2.usWinDescent = LINE_ASCENT, LINE_DESCENT


def rename(source, output):
    font = TTFont(source)
    if "glyf" not in font:
        sys.exit(f"{source} has no TrueType outlines; the launcher ships a .ttf")
    names = font["name"]
    original_family = names.getDebugName(FAMILY_ID)
    original_version = names.getDebugName(5) or ""

    # The trademark line and the typographic names belong to the original font only.
    for name_id in (TRADEMARK_ID, TYPO_FAMILY_ID, TYPO_STYLE_ID):
        names.removeNames(nameID=name_id)

    new_names = {
        FAMILY_ID: FAMILY,
        STYLE_ID: STYLE,
        UNIQUE_ID: f"{FAMILY} {STYLE}: derived from {original_family} {original_version}",
        FULL_NAME_ID: f"{FAMILY} {STYLE}",
        POSTSCRIPT_ID: POSTSCRIPT_NAME,
        DESCRIPTION_ID: f"{original_family} renamed to {FAMILY} for the Wobbleton launcher; "
                        "letters condensed, line height tightened",
    }
    condense(font, CONDENSE)
    tighten_line_height(font)
    for name_id, text in new_names.items():
        names.removeNames(nameID=name_id)
        names.setName(text, name_id, 3, 1, 0x409)  # Windows, Unicode BMP, US English
        names.setName(text, name_id, 1, 0, 0)  # Macintosh, Roman, English

    font.save(output)
    check = TTFont(output)["name"]
    assert check.getDebugName(FAMILY_ID) == FAMILY
    assert check.getDebugName(POSTSCRIPT_ID) == POSTSCRIPT_NAME
    print(f"{output}: {original_family} -> {FAMILY} ({POSTSCRIPT_NAME})")


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    source = sys.argv[1] if len(sys.argv) == 3 else DEFAULT_SOURCE
    rename(source, sys.argv[-1])
