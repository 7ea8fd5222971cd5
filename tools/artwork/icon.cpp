/*
 * Paints a round badge once for each entry of iconSizes(), on a new transparent image each time.
 * The coordinates in drawIcon are fixed to 256 units and the painter's scale turns them into
 * pixels, so size affects only line width, badge radius and which details appear. Paint order is
 * depth order: sky, then the scene clipped to the circle, then the rim.
 */
#include "icon.h"

#include "paint_kit.h"

#include <QLinearGradient>
#include <QRadialGradient>

namespace art {
namespace {

const QColor INK(62, 38, 22);

QImage drawIcon(int size)
{
    QImage image = transparentImage(size, size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 256-unit canvas; lines never get thinner than about one device pixel.
    const qreal scale = size / 256.0;
    p.scale(scale, scale);
    const bool small = size <= 32;
    // At size 16 the scale is 0.0625, so 1.3 / scale gives 20.8 units, or 1.3 pixels; at 48 the
    // fixed 7 units win and come to about 1.3 pixels as well.
    const qreal line = qMax(small ? 12.0 : 7.0, 1.3 / scale);

    const QPointF centre(128, 128);
    // The rim pen straddles its path, so half its width is taken off the radius to keep it on the
    // canvas.
    const qreal radius = 128 - line / 2 - (small ? 0 : 4);
    QPainterPath badge;
    badge.addEllipse(centre, radius, radius);

    QLinearGradient sky(0, 0, 0, 256);
    sky.setColorAt(0, QColor(104, 170, 214));
    sky.setColorAt(0.6, QColor(250, 222, 166));
    sky.setColorAt(1, QColor(246, 176, 104));
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawPath(badge);

    p.save();
    // The hill spans the full canvas width and needs this clip. It is dropped before the rim is
    // stroked, or the rim would lose its outer half.
    p.setClipPath(badge);
    if (!small) {
        p.setBrush(QColor(255, 240, 190));
        p.drawEllipse(QPointF(192, 92), 24, 24);
    }
    QPainterPath hill = ridge({{0, 196}, {90, 176}, {180, 184}, {256, 170}}, 256);
    QLinearGradient grass(0, 170, 0, 256);
    grass.setColorAt(0, QColor(132, 186, 76));
    grass.setColorAt(1, QColor(74, 128, 44));
    p.setBrush(grass);
    p.drawPath(hill);

    // The cottage, leaning as everything in the village does.
    QPainterPath wall;
    wall.moveTo(78, 196);
    wall.lineTo(170, 196);
    wall.lineTo(176, 128);
    wall.lineTo(88, 124);
    wall.closeSubpath();
    p.setPen(QPen(INK, line, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(248, 234, 206));
    p.drawPath(wall);

    if (!small) {
        QPainterPath chimney;
        chimney.addRect(QRectF(146, 62, 18, 44));
        p.setBrush(QColor(176, 96, 70));
        p.drawPath(chimney);
    }
    // Painted after wall and chimney so that it hides the wall's top edge and the chimney's foot.
    QPainterPath roof;
    roof.moveTo(66, 132);
    roof.quadTo(96, 90, 138, 46);
    roof.quadTo(160, 96, 190, 134);
    roof.closeSubpath();
    QLinearGradient tiles(0, 46, 0, 134);
    tiles.setColorAt(0, QColor(226, 112, 78));
    tiles.setColorAt(1, QColor(170, 62, 40));
    p.setBrush(tiles);
    p.drawPath(roof);

    QRadialGradient glow(QPointF(112, 158), 30);
    glow.setColorAt(0, QColor(255, 238, 150));
    glow.setColorAt(1, QColor(244, 170, 60));
    p.setBrush(glow);
    p.drawRect(QRectF(98, 142, 30, 28));
    if (!small) {
        p.drawLine(QPointF(113, 142), QPointF(113, 170));
        p.drawLine(QPointF(98, 156), QPointF(128, 156));
        p.setBrush(QColor(122, 70, 40));
        p.drawRoundedRect(QRectF(140, 150, 20, 46), 8, 8);
    }
    p.restore();

    p.setPen(QPen(INK, line));
    p.setBrush(Qt::NoBrush);
    p.drawPath(badge);
    if (!small) {
        p.setPen(QPen(QColor(255, 214, 110), line * 0.6));
        p.drawEllipse(centre, radius - line, radius - line);
    }
    return image;
}

} // namespace

const QVector<int> &iconSizes()
{
    // icoFile keeps only the low byte of a width, so entries must not exceed 256.
    static const QVector<int> sizes = {16, 24, 32, 48, 64, 96, 128, 192, 256};
    return sizes;
}

QVector<QImage> drawIconImages()
{
    QVector<QImage> images;
    for (const int size : iconSizes())
        images.append(drawIcon(size));
    return images;
}

} // namespace art
