#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointF>
#include <QVector>

// Small drawing helpers shared by every picture of the launcher's artwork.
namespace art {

// The two faces we draw with: the display font shipped with the launcher, and a script face
// for the game's title lettering.
struct Fonts {
    QString body;
    QString title;
};

QImage transparentImage(int width, int height);
QColor mix(const QColor &a, const QColor &b, qreal t);

// A closed, smooth path through `points` (Catmull-Rom turned into cubic curves), closed along
// the bottom edge at `bottom`: rolling hills, meadows and the like.
QPainterPath ridge(const QVector<QPointF> &points, qreal bottom);

// Text centred on `center` with a stroked outline and an optional drop shadow; the outline is
// what keeps light lettering readable on a busy picture.
struct Lettering {
    QColor fill;
    QColor outline;
    qreal outline_width = 0;
    QColor shadow = Qt::transparent;
    QPointF shadow_offset;
};
QPainterPath centredText(const QFont &font, const QString &text, const QPointF &center);
void drawLettering(QPainter &painter, const QPainterPath &text, const Lettering &look);

// Fills `shape` with a vertical gradient and a few wavy grain lines, like a painted plank.
void fillWood(QPainter &painter, const QPainterPath &shape, const QColor &light, const QColor &dark,
              quint32 seed);

// The look of a disabled control: colours drained to grey and washed out a little.
QImage greyedOut(const QImage &image);

} // namespace art
