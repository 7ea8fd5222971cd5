#include "window/status_line.h"

#include <QFontMetrics>
#include <QRect>

namespace {

bool fits(const QFont &font, const QSize &box, const QString &text)
{
    const QRect area(QPoint(0, 0), box);
    const QRect needed =
        QFontMetrics(font).boundingRect(area, Qt::AlignCenter | Qt::TextWordWrap, text);
    return needed.width() <= box.width() && needed.height() <= box.height();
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
    if (at >= 0) {
        const QString head = text.left(at + separator.size());
        const int room = width - metrics.horizontalAdvance(head);
        const QString subject = metrics.elidedText(text.mid(head.size()), Qt::ElideMiddle, room);
        // elidedText gives up on a room too small for even the ellipsis.
        if (room > 0 && !subject.isEmpty())
            return head + subject;
    }
    return metrics.elidedText(text, Qt::ElideMiddle, width);
}
