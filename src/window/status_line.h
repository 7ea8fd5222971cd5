#pragma once

#include <QFont>
#include <QSize>
#include <QString>

class QFontMetrics;

// The status line's full size, and the smallest it fits a text to before it shortens the text
// instead. At 12 points (16 pixels at 96 DPI, capitals 11 pixels high) the pale digits with
// their shadow on the dark panel are still told apart; below it, a long file name became two
// lines of 6-pixel digits that nobody could read.
constexpr int STATUS_POINT_SIZE = 22;
constexpr int STATUS_FLOOR_POINT_SIZE = 12;

// What the status line shows for a text: the font to draw it in and the text itself.
struct StatusLine {
    QFont font;
    QString text;
};

// Fits `text` into a label of `box` in `font`'s family. A `point_size` above 0 is taken as it
// is; otherwise the largest size from STATUS_POINT_SIZE down to STATUS_FLOOR_POINT_SIZE at
// which the text fits on one line, and if none does, the floor with the text shortened by
// elide_subject. Sizes are in points at 96 DPI, multiplied by `font_scale`, and measured as
// they will be drawn.
StatusLine fit_status_line(const QString &text, const QFont &font, const QSize &box,
                           float font_scale, int point_size);

// Shortens `text` to one line of at most `width` pixels. Messages name their subject (a file)
// after their last ": ", and a file name is told apart by its start and its extension, so the
// subject loses its middle first; the code and the message before it stay whole. A sentence
// loses its last words, never part of one; only a single word too long for the line loses its
// middle.
QString elide_subject(const QString &text, const QFontMetrics &metrics, int width);
