#include "window/status_line.h"

#include <QFontMetrics>
#include <QRect>
#include <QRegularExpression>

namespace {

const QChar ELLIPSIS(0x2026);

// On one line: the label never wraps.
bool fits(const QFont &font, const QSize &box, const QString &text)
{
    const QRect area(QPoint(0, 0), box);
    const QRect needed =
        QFontMetrics(font).boundingRect(area, Qt::AlignCenter | Qt::TextSingleLine, text);
    return needed.width() <= box.width() && needed.height() <= box.height();
}

// A file name ends in an extension; a sentence ends in a word or a full stop.
bool names_a_file(const QString &subject)
{
    static const QRegularExpression extension(QStringLiteral("\\.[\\w]{1,8}$"));
    return extension.match(subject).hasMatch();
}

// The words of `text` that fit into `width` with an ellipsis after them: a sentence is cut
// between words, never inside one. Empty when not even the first word fits.
QString elide_words(const QString &text, const QFontMetrics &metrics, int width)
{
    int end = text.size();
    while (end > 0) {
        end = text.lastIndexOf(QLatin1Char(' '), end - 1);
        if (end <= 0)
            break;
        QString shown = text.left(end);
        while (shown.endsWith(QLatin1Char(',')) || shown.endsWith(QLatin1Char(':')) ||
               shown.endsWith(QLatin1Char(';')))
            shown.chop(1);
        shown += ELLIPSIS;
        if (metrics.horizontalAdvance(shown) <= width)
            return shown;
    }
    return QString();
}

} // namespace

StatusLine fit_status_line(const QString &text, const QFont &font, const QSize &box,
                           float font_scale, int point_size)
{
    StatusLine line{font, text};
    // Measured with the DPI factor applied: measuring unscaled and scaling afterwards shrank a
    // fitted text twice on a screen of more than 96 DPI.
    const auto use_size = [&](int size) {
        line.font.setPointSizeF(static_cast<qreal>(font_scale) * size);
    };

    if (point_size > 0) {
        use_size(point_size);
        return line;
    }
    // Always from the full size again, so repeated calls never shrink cumulatively.
    int size = STATUS_POINT_SIZE;
    use_size(size);
    while (size > STATUS_FLOOR_POINT_SIZE && !fits(line.font, box, text))
        use_size(--size);
    if (!fits(line.font, box, text))
        line.text = elide_subject(text, QFontMetrics(line.font), box.width());
    return line;
}

QString elide_subject(const QString &text, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;

    const QString separator = QStringLiteral(": ");
    const int at = text.lastIndexOf(separator);
    if (at >= 0 && names_a_file(text.mid(at + separator.size()))) {
        const QString head = text.left(at + separator.size());
        // Measured apart, the two halves come out a few pixels narrower than drawn together:
        // the room shrinks until the whole line fits.
        for (int room = width - metrics.horizontalAdvance(head); room > 0; room -= 2) {
            const QString subject =
                metrics.elidedText(text.mid(head.size()), Qt::ElideMiddle, room);
            // elidedText gives up on a room too small for even the ellipsis.
            if (subject.isEmpty())
                break;
            if (metrics.horizontalAdvance(head + subject) <= width)
                return head + subject;
        }
    }
    const QString words = elide_words(text, metrics, width);
    if (!words.isEmpty())
        return words;
    return metrics.elidedText(text, Qt::ElideMiddle, width);
}
