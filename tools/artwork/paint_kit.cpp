/*
 * Builds shapes and text as painter paths and paints them with layered strokes, gradients and
 * seeded grain. Paths from centredText are made to be handed to drawLettering, while fillWood
 * takes any closed shape. Both painting helpers save and restore the painter, so the caller's pen,
 * brush and clip survive the call.
 */
#include "paint_kit.h"

#include <QLinearGradient>
#include <QRandomGenerator>
#include <QtMath>

namespace art {

// A new QImage holds uninitialised pixels, so the fill is required before painting.
QImage transparentImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Interpolates each channel, alpha included: t = 0 gives a, t = 1 gives b. Keep t within 0..1, or
// a channel can leave the range fromRgbF accepts.
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(
        a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
        a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

// Needs at least one point, ordered left to right for a plain skyline.
QPainterPath ridge(const QVector<QPointF> &points, qreal bottom)
{
    QPainterPath path;
    path.moveTo(points.first().x(), bottom);
    path.lineTo(points.first());
    for (int i = 0; i + 1 < points.size(); ++i) {
        // At both ends the missing neighbour is replaced by the end point itself. For (0,196),
        // (90,176), (180,184) the first segment gets control points (15,192.7) and (60,178).
        const QPointF p0 = points[qMax(0, i - 1)];
        const QPointF p1 = points[i];
        const QPointF p2 = points[i + 1];
        const QPointF p3 = points[qMin(points.size() - 1, i + 2)];
        path.cubicTo(p1 + (p2 - p0) / 6.0, p2 - (p3 - p1) / 6.0, p2);
    }
    path.lineTo(points.last().x(), bottom);
    path.closeSubpath();
    return path;
}

QPainterPath centredText(const QFont &font, const QString &text, const QPointF &center)
{
    QPainterPath path;
    path.addText(0, 0, font, text);
    // Centres the drawn glyph shapes, not the font's line box, so the baseline shifts between
    // texts with and without descenders.
    const QRectF box = path.boundingRect();
    path.translate(center - box.center());
    return path;
}

void drawLettering(QPainter &painter, const QPainterPath &text, const Lettering &look)
{
    painter.save();
    if (look.shadow.alpha() > 0) {
        painter.setPen(
            QPen(look.shadow, look.outline_width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(look.shadow);
        painter.drawPath(text.translated(look.shadow_offset));
    }
    // The stroke lies half inside the letters and the fill painted next covers that half, so a
    // width of 4 shows as 2 pixels around them.
    if (look.outline_width > 0) {
        painter.setPen(
            QPen(look.outline, look.outline_width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(text);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(look.fill);
    painter.drawPath(text);
    painter.restore();
}

void fillWood(QPainter &painter, const QPainterPath &shape, const QColor &light, const QColor &dark,
              quint32 seed)
{
    const QRectF box = shape.boundingRect();
    painter.save();
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    gradient.setColorAt(0, light);
    gradient.setColorAt(1, dark);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawPath(shape);

    painter.setClipPath(shape, Qt::IntersectClip);
    // The fixed seed makes the grain repeat on every run. Adding or reordering a draw from it
    // changes all the grain that follows.
    QRandomGenerator random(seed);
    // About one line per 7 units of height and never fewer than two: a plank 70 high gets 10.
    const int lines = qMax(2, int(box.height() / 7));
    for (int i = 0; i < lines; ++i) {
        const qreal y = box.top() + box.height() * (i + 0.5) / lines + random.bounded(3.0) - 1.5;
        const qreal wave = 0.6 + random.bounded(1.6);
        const qreal phase = random.bounded(6.28);
        QPainterPath grain;
        grain.moveTo(box.left(), y);
        // Runs up to 8 units past the right edge so the last segment reaches it; the clip trims
        // the rest.
        for (qreal x = box.left(); x <= box.right() + 8; x += 8)
            grain.lineTo(x, y + wave * qSin(phase + x / (22 + i * 3)));
        QColor line = dark.darker(125);
        line.setAlpha(60 + random.bounded(50));
        painter.setPen(QPen(line, 1.0 + random.bounded(0.8)));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(grain);
    }
    painter.restore();
}

QImage greyedOut(const QImage &image)
{
    // Straight alpha is needed here, since premultiplied values would make translucent pixels
    // count as too dark.
    QImage grey = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb pixel = line[x];
            const int luminance = qGray(pixel);
            // Towards a light, flat grey: less contrast reads as "not available".
            const int value = 96 + luminance * 5 / 8;
            // Luminance 0..255 maps to 96..255, so nothing overflows; the slightly lower blue
            // warms the grey, and opaque alpha 255 drops to 229.
            line[x] = qRgba(value, value, value - 4, qAlpha(pixel) * 9 / 10);
        }
    }
    return grey.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace art
