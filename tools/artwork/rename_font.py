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
                        "glyphs unchanged",
    }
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
