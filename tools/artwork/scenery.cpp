/*
 * Paints the village scene back to front on one image, so whatever comes later covers what is
 * already there. drawBackground sets the order: sky and clouds, three bands of hills with their
 * buildings and trees, the front grass, then the title and the version plaque. The helpers share
 * one painter and leave their pen and brush set, so a shape can depend on the one before it.
 * Random details use fixed seeds, which keeps the picture the same from run to run.
 */
#include "scenery.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QtMath>

namespace art {
namespace {

const QColor INK(62, 38, 22);

QPen inkPen(qreal width = 2.0, int alpha = 200)
{
    QColor ink = INK;
    ink.setAlpha(alpha);
    return QPen(ink, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void drawSky(QPainter &p)
{
    QLinearGradient sky(0, 0, 0, 400);
    sky.setColorAt(0.0, QColor(86, 150, 196));
    sky.setColorAt(0.40, QColor(156, 202, 214));
    sky.setColorAt(0.72, QColor(246, 222, 172));
    sky.setColorAt(1.0, QColor(245, 180, 116));
    p.fillRect(QRect(0, 0, 950, 540), sky);

    // The last stop is fully transparent, so filling the whole picture leaves no visible edge
    // where the circle of radius 260 ends.
    QRadialGradient glow(QPointF(860, 300), 260);
    glow.setColorAt(0.0, QColor(255, 246, 210, 230));
    glow.setColorAt(0.35, QColor(255, 226, 160, 120));
    glow.setColorAt(1.0, QColor(255, 210, 150, 0));
    p.fillRect(QRect(0, 0, 950, 540), glow);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 243, 200));
    p.drawEllipse(QPointF(860, 292), 34, 34);
}

// Joins six circles into one shape and cuts it flat at the bottom. The scale multiplies both the
// offsets of the circles and their radii.
void drawCloud(QPainter &p, const QPointF &at, qreal scale)
{
    QPainterPath cloud;
    // With the default odd-even rule, places where two circles overlap would become holes.
    cloud.setFillRule(Qt::WindingFill);
    const struct {
        qreal x, y, r;
    } puffs[] = {{-48, 6, 20}, {-22, -8, 27}, {10, -16, 32},
                 {42, -4, 24}, {66, 8, 16},   {0, 10, 26}};
    for (const auto &puff : puffs)
        cloud.addEllipse(QPointF(puff.x, puff.y) * scale + at, puff.r * scale, puff.r * scale);
    QPainterPath base;
    // The puffs span -68 to 82 across and reach 36 down, so this rectangle, -80 to 100 across and
    // 18 to 58 down, takes off everything below 18. A larger puff may need a larger rectangle.
    base.addRect(QRectF(at.x() - 80 * scale, at.y() + 18 * scale, 180 * scale, 40 * scale));
    cloud = cloud.simplified().subtracted(base);

    QLinearGradient shade(0, at.y() - 45 * scale, 0, at.y() + 20 * scale);
    shade.setColorAt(0, QColor(255, 253, 246));
    shade.setColorAt(1, QColor(246, 220, 200));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawPath(cloud);
}

// A triangle with foot at the middle of its base; a pine 18 high is about 7.6 wide.
void drawPine(QPainter &p, const QPointF &foot, qreal height, const QColor &colour)
{
    QPainterPath tree;
    const qreal w = height * 0.42;
    tree.moveTo(foot + QPointF(0, -height));
    tree.lineTo(foot + QPointF(w / 2, 0));
    tree.lineTo(foot + QPointF(-w / 2, 0));
    tree.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(tree);
}

// The trunk stands on foot. The crown's centre lies 0.85 of size above it, and the crown adds at
// most 0.46, so a tree can be 1.31 times size tall. The seed fixes the crown's shape.
void drawRoundTree(QPainter &p, const QPointF &foot, qreal size, quint32 seed)
{
    QRandomGenerator random(seed);
    p.setPen(inkPen(1.6));
    p.setBrush(QColor(112, 72, 40));
    p.drawRect(QRectF(foot.x() - size * 0.07, foot.y() - size * 0.55, size * 0.14, size * 0.55));

    QPainterPath crown;
    crown.setFillRule(Qt::WindingFill);
    const QPointF centre = foot - QPointF(0, size * 0.85);
    for (int i = 0; i < 6; ++i) {
        const qreal angle = i * M_PI / 3 + random.bounded(0.5);
        const QPointF offset(qCos(angle) * size * 0.28, qSin(angle) * size * 0.22);
        crown.addEllipse(centre + offset, size * 0.26, size * 0.24);
    }
    crown.addEllipse(centre, size * 0.3, size * 0.3);
    // Merged into one outline, so the pen, still the trunk's, draws only the edge and not each
    // ellipse inside.
    crown = crown.simplified();
    QRadialGradient leaves(centre + QPointF(-size * 0.15, -size * 0.2), size * 0.6);
    leaves.setColorAt(0, QColor(150, 196, 88));
    leaves.setColorAt(1, QColor(62, 118, 50));
    p.setBrush(leaves);
    p.drawPath(crown);
}

// The calls fill this by position, so a change in the order of the members must be made there as
// well. A negative lean tilts the house to the left.
struct Cottage {
    QPointF foot; // middle of the wall's bottom edge
    qreal width;  // wall width
    qreal height; // wall height
    qreal lean;   // horizontal shift of the wall's top, for the village's famous wobble
    QColor roof;
    QColor wall;
    bool chimney;
};

// Four puffs, each higher, larger and fainter than the last: their alpha runs 150, 120, 90, 60.
// The sideways sway of up to 3 pixels is not scaled.
void drawSmoke(QPainter &p, const QPointF &from, qreal scale)
{
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        const QPointF puff = from + QPointF(6 * i * scale + 3 * qSin(i * 1.7), -11 * i * scale);
        p.setBrush(QColor(250, 246, 240, 150 - i * 30));
        p.drawEllipse(puff, (4 + i * 2.2) * scale, (3.4 + i * 1.8) * scale);
    }
}

// Leaves the painter with the thin pen of the glazing bars, so a caller that needs another must
// set its own afterwards.
void drawWindow(QPainter &p, const QRectF &frame)
{
    QRadialGradient glow(frame.center(), frame.width());
    glow.setColorAt(0, QColor(255, 236, 150));
    glow.setColorAt(1, QColor(246, 176, 72));
    p.setPen(inkPen(1.4));
    p.setBrush(glow);
    p.drawRoundedRect(frame, 1.5, 1.5);
    p.setPen(inkPen(1.0, 170));
    p.drawLine(QPointF(frame.center().x(), frame.top()),
               QPointF(frame.center().x(), frame.bottom()));
    p.drawLine(QPointF(frame.left(), frame.center().y()),
               QPointF(frame.right(), frame.center().y()));
}

// Painted in layers: chimney and smoke, wall, beam, door and windows, then the roof, which hides
// the chimney's foot and the top edge of the wall. Positions are measured from foot, and the upper
// parts shift sideways with the lean.
void drawCottage(QPainter &p, const Cottage &c)
{
    const qreal half = c.width / 2;
    const QPointF bl = c.foot + QPointF(-half, 0);
    const QPointF br = c.foot + QPointF(half, 0);
    const QPointF tl = c.foot + QPointF(-half + c.lean, -c.height);
    // The right corner takes only 0.7 of the lean, so a leaning wall's top and base differ in
    // width: at width 62 and lean 5, the corners lie 26 left and 34.5 right of foot, 60.5 apart.
    const QPointF tr = c.foot + QPointF(half + c.lean * 0.7, -c.height);
    const qreal roof_height = c.height * 0.95;
    // For the same house, 44 high, the apex lies 4.25 + 4 = 8.25 right of foot and 44 + 41.8 =
    // 85.8 above it.
    const QPointF apex = (tl + tr) / 2 + QPointF(c.lean * 0.8, -roof_height);

    if (c.chimney) {
        // A point 45% of the way up the right slope. The stack runs from 0.42 of the wall height
        // above it to 0.08 below, and the roof later hides that lower end.
        const QPointF base = tr + (apex - tr) * 0.45;
        const QRectF stack(base.x() - c.width * 0.07, base.y() - c.height * 0.42, c.width * 0.14,
                           c.height * 0.5);
        p.setPen(inkPen(1.4));
        p.setBrush(QColor(170, 96, 70));
        p.drawRect(stack);
        drawSmoke(p, QPointF(stack.center().x(), stack.top() - 6), c.width / 70);
    }

    QPainterPath wall;
    wall.moveTo(bl);
    wall.lineTo(br);
    wall.lineTo(tr);
    wall.lineTo(tl);
    wall.closeSubpath();
    QLinearGradient plaster(tl, br);
    plaster.setColorAt(0, c.wall.lighter(108));
    plaster.setColorAt(1, c.wall.darker(112));
    p.setPen(inkPen(1.8));
    p.setBrush(plaster);
    p.drawPath(wall);

    // Timber frame.
    p.setPen(inkPen(c.width / 40, 150));
    p.drawLine((bl + tl) / 2, (br + tr) / 2);

    // Door and windows, leaning with the wall.
    const qreal unit = c.width / 10;
    const QPointF door_foot = c.foot + QPointF(c.width * 0.18, 0);
    QPainterPath door;
    door.moveTo(door_foot + QPointF(-unit, 0));
    door.lineTo(door_foot + QPointF(-unit + c.lean * 0.3, -c.height * 0.5));
    // The control point is at 0.68 of the wall height, but the curve only comes halfway to it, so
    // the door's arch peaks at 0.59.
    door.quadTo(door_foot + QPointF(c.lean * 0.3, -c.height * 0.68),
                door_foot + QPointF(unit + c.lean * 0.3, -c.height * 0.5));
    door.lineTo(door_foot + QPointF(unit, 0));
    door.closeSubpath();
    p.setPen(inkPen(1.4));
    p.setBrush(QColor(122, 70, 40));
    p.drawPath(door);
    drawWindow(p, QRectF(c.foot.x() - c.width * 0.36 + c.lean * 0.35, c.foot.y() - c.height * 0.62,
                         unit * 2.2, unit * 2.0));
    // The shift grows with height, as the wall's does: this window, just under the wall's top,
    // takes 0.85 of the lean, the lower one 0.35.
    drawWindow(p,
               QRectF(c.foot.x() - unit * 1.1 + c.lean * 0.85,
                      c.foot.y() - c.height * 1.02 + roof_height * 0.05, unit * 2.2, unit * 2.0));

    QPainterPath roof;
    const QPointF overhang(c.width * 0.1, 0);
    roof.moveTo(tl - overhang + QPointF(0, 3));
    roof.quadTo((tl + apex) / 2 + QPointF(-4, -2), apex);
    roof.quadTo((tr + apex) / 2 + QPointF(4, -2), tr + overhang + QPointF(0, 3));
    roof.closeSubpath();
    QLinearGradient tiles(apex, (tl + tr) / 2);
    tiles.setColorAt(0, c.roof.lighter(115));
    tiles.setColorAt(1, c.roof.darker(115));
    p.setPen(inkPen(1.8));
    p.setBrush(tiles);
    p.drawPath(roof);
    // Rows of tiles or thatch.
    p.save();
    // The clip keeps the rows inside the roof. It would cut off later painting as well, so the
    // restore below must follow.
    p.setClipPath(roof);
    p.setPen(QPen(c.roof.darker(140), 1.0));
    for (qreal t = 0.25; t < 1.0; t += 0.22) {
        const QPointF left = apex + (tl - overhang - apex) * t;
        const QPointF right = apex + (tr + overhang - apex) * t;
        p.drawLine(left, right);
    }
    p.restore();
}

// The foot is the middle of the base. The body narrows from 42 wide to 34 at a height of 118,
// where its middle has moved 12 to the right. The last curve ends at the first point, so the
// outline is closed.
void drawClockTower(QPainter &p, const QPointF &foot)
{
    // Tall, narrow and leaning: the landmark that gave the village its name.
    const qreal w = 42, h = 118, lean = 12;
    QPainterPath body;
    body.moveTo(foot + QPointF(-w / 2, 0));
    body.lineTo(foot + QPointF(w / 2, 0));
    body.cubicTo(foot + QPointF(w / 2 + 4, -h * 0.4), foot + QPointF(w / 2 + lean - 6, -h * 0.7),
                 foot + QPointF(w / 2 + lean - 4, -h));
    body.lineTo(foot + QPointF(-w / 2 + lean + 4, -h));
    body.cubicTo(foot + QPointF(-w / 2 + lean - 2, -h * 0.7), foot + QPointF(-w / 2 + 2, -h * 0.4),
                 foot + QPointF(-w / 2, 0));
    QLinearGradient stone(foot + QPointF(-w / 2, 0), foot + QPointF(w / 2, 0));
    stone.setColorAt(0, QColor(236, 214, 176));
    stone.setColorAt(1, QColor(196, 166, 126));
    p.setPen(inkPen(2.0));
    p.setBrush(stone);
    p.drawPath(body);

    const QPointF top = foot + QPointF(lean, -h);
    const QPointF clock = top + QPointF(-1, 30);
    p.setBrush(QColor(255, 248, 226));
    p.drawEllipse(clock, 15, 15);
    p.setPen(inkPen(2.0));
    p.drawLine(clock, clock + QPointF(0, -10));
    p.drawLine(clock, clock + QPointF(7, 3));
    drawWindow(p, QRectF(foot.x() - 6 + lean * 0.4, foot.y() - h * 0.5, 13, 18));

    QPainterPath spire;
    // The eaves reach 29 to both sides of the middle and hang 4 below the top, which hides the
    // body's upper edge. The outline uses the thin pen left by drawWindow.
    spire.moveTo(top + QPointF(-w / 2 - 8, 4));
    spire.quadTo(top + QPointF(-6, -30), top + QPointF(10, -72));
    spire.quadTo(top + QPointF(8, -30), top + QPointF(w / 2 + 8, 4));
    spire.closeSubpath();
    QLinearGradient slate(top + QPointF(0, -70), top);
    slate.setColorAt(0, QColor(118, 120, 176));
    slate.setColorAt(1, QColor(70, 70, 128));
    p.setBrush(slate);
    p.drawPath(spire);

    // A quill for a weathervane.
    const QPointF tip = top + QPointF(10, -72);
    p.setPen(inkPen(1.6));
    p.drawLine(tip, tip + QPointF(0, -12));
    QPainterPath quill;
    quill.moveTo(tip + QPointF(-14, -14));
    quill.quadTo(tip + QPointF(0, -24), tip + QPointF(18, -16));
    quill.quadTo(tip + QPointF(2, -12), tip + QPointF(-14, -14));
    p.setBrush(QColor(250, 244, 230));
    p.drawPath(quill);
}

void drawWindmill(QPainter &p, const QPointF &foot, qreal scale)
{
    QPainterPath body;
    body.moveTo(foot + QPointF(-14, 0) * scale);
    body.lineTo(foot + QPointF(14, 0) * scale);
    body.lineTo(foot + QPointF(8, -48) * scale);
    body.lineTo(foot + QPointF(-8, -48) * scale);
    body.closeSubpath();
    p.setPen(inkPen(1.4, 160));
    p.setBrush(QColor(226, 206, 172));
    p.drawPath(body);
    QPainterPath cap;
    cap.moveTo(foot + QPointF(-11, -46) * scale);
    cap.quadTo(foot + QPointF(0, -64) * scale, foot + QPointF(11, -46) * scale);
    cap.closeSubpath();
    p.setBrush(QColor(176, 92, 64));
    p.drawPath(cap);

    const QPointF hub = foot + QPointF(0, -46) * scale;
    for (int i = 0; i < 4; ++i) {
        // Each sail is drawn along the x axis and turned about the hub, at 20, 110, 200 and 290
        // degrees. Without the save and restore, the moves and turns would add up from sail to
        // sail.
        p.save();
        p.translate(hub);
        p.rotate(20 + i * 90);
        p.setBrush(QColor(248, 240, 222));
        p.drawRect(QRectF(2 * scale, -4 * scale, 34 * scale, 8 * scale));
        p.restore();
    }
    p.setBrush(QColor(90, 60, 40));
    p.drawEllipse(hub, 2.5 * scale, 2.5 * scale);
}

// Needs at least two posts, since the spacing divides by posts - 1. From (600, 520) to (690, 514),
// four posts stand 30 apart, each 2 higher than the last.
void drawFence(QPainter &p, const QPointF &from, const QPointF &to, int posts)
{
    p.setPen(inkPen(1.6));
    p.setBrush(QColor(176, 124, 76));
    for (int rail = 0; rail < 2; ++rail) {
        const QPointF lift(0, -8 - rail * 12);
        QPainterPath bar;
        bar.moveTo(from + lift);
        bar.lineTo(to + lift);
        // A wide ink line under a narrower wooden one leaves an ink edge of 1 pixel on both sides.
        p.setPen(QPen(INK, 5.5, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(bar);
        p.setPen(QPen(QColor(190, 136, 84), 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(bar);
    }
    p.setPen(inkPen(1.6));
    for (int i = 0; i < posts; ++i) {
        const QPointF foot = from + (to - from) * (qreal(i) / (posts - 1));
        p.drawRoundedRect(QRectF(foot.x() - 3.5, foot.y() - 30, 7, 32), 2, 2);
    }
}

void drawFlowers(QPainter &p, const QRectF &area, int count, quint32 seed)
{
    QRandomGenerator random(seed);
    const QColor petals[] = {QColor(238, 98, 82), QColor(250, 214, 90), QColor(252, 246, 236),
                             QColor(214, 130, 206)};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const QPointF at(area.left() + random.bounded(area.width()),
                         area.top() + random.bounded(area.height()));
        // Flowers lower in the area look nearer: the size grows from 1.4 at the top to 3.6 at the
        // bottom. The area's height must not be 0.
        const qreal size = 1.4 + 2.2 * (at.y() - area.top()) / area.height();
        p.setBrush(QColor(58, 104, 38));
        p.drawEllipse(at + QPointF(0, size), size * 0.6, size * 0.9);
        p.setBrush(petals[random.bounded(4)]);
        p.drawEllipse(at, size, size);
    }
}

void drawGrassTufts(QPainter &p, const QRectF &area, int count, quint32 seed)
{
    QRandomGenerator random(seed);
    for (int i = 0; i < count; ++i) {
        const QPointF at(area.left() + random.bounded(area.width()),
                         area.top() + random.bounded(area.height()));
        const qreal size = 3 + 5 * (at.y() - area.top()) / area.height();
        p.setPen(QPen(QColor(58, 98, 36, 170), 1.2, Qt::SolidLine, Qt::RoundCap));
        for (int blade = -1; blade <= 1; ++blade)
            p.drawLine(at, at + QPointF(blade * size * 0.5, -size));
    }
}

// The lane narrows from 120 wide at the picture's lower edge to about 16 near y 390, which makes
// it lead into the distance. Its outline goes up the left edge and comes back down the right.
void drawPath(QPainter &p)
{
    QPainterPath lane;
    lane.moveTo(600, 540);
    lane.cubicTo(640, 500, 740, 480, 700, 440);
    lane.cubicTo(680, 420, 720, 400, 742, 390);
    lane.lineTo(758, 392);
    lane.cubicTo(742, 404, 720, 424, 738, 444);
    lane.cubicTo(790, 494, 720, 512, 720, 540);
    lane.closeSubpath();
    QLinearGradient dust(0, 390, 0, 540);
    dust.setColorAt(0, QColor(230, 200, 150));
    dust.setColorAt(1, QColor(214, 172, 116));
    p.setPen(inkPen(1.5, 120));
    p.setBrush(dust);
    p.drawPath(lane);
}

void drawVersionPlaque(QPainter &p)
{
    // A pale signboard under the two version lines, which are drawn in black.
    QPainterPath board;
    board.addRoundedRect(QRectF(826, 501, 122, 38), 7, 7);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 24, 12, 70));
    p.drawPath(board.translated(2, 2));
    fillWood(p, board, QColor(236, 206, 150), QColor(212, 170, 108), 77);
    p.setPen(inkPen(2.0));
    // Without this the outline call would also fill the board with the current brush and cover the
    // wood.
    p.setBrush(Qt::NoBrush);
    p.drawPath(board);
}

void drawTitle(QPainter &p, const Fonts &fonts)
{
    QFont small(fonts.title);
    small.setPixelSize(40);
    QFont large(fonts.title);
    large.setPixelSize(92);

    Lettering gold;
    gold.fill = QColor(255, 214, 96);
    gold.outline = QColor(92, 46, 18);
    gold.outline_width = 7;
    gold.shadow = QColor(60, 30, 10, 110);
    gold.shadow_offset = QPointF(3, 5);

    // "Wobbleton" wobbles: every letter sits a little higher or lower than its neighbour.
    const QString word = QStringLiteral("Wobbleton");
    QPainterPath whole;
    whole.addText(0, 0, large, word);
    const QRectF box = whole.boundingRect();
    // The plain word is measured first, since a text path starts at the left end of its baseline
    // and not at its centre. This origin puts the middle of that word at (672, 150).
    const QPointF origin = QPointF(672, 150) - box.center();
    QPainterPath wobbly;
    qreal x = 0;
    const QFontMetricsF metrics(large);
    for (int i = 0; i < word.size(); ++i) {
        QPainterPath letter;
        letter.addText(0, 0, large, word.mid(i, 1));
        // Here y grows downwards, so a positive value lowers the letter: the first four shift by
        // 0, 6.6, 4.2 and -4.0.
        const qreal rise = 7 * qSin(i * 1.25);
        wobbly.addPath(letter.translated(origin + QPointF(x, rise)));
        // The steps add up to the width of the letters so far, so the word keeps its total width.
        x += metrics.horizontalAdvance(word.left(i + 1)) - metrics.horizontalAdvance(word.left(i));
    }

    QPainterPath upper = centredText(small, QStringLiteral("Quillmoor's"), QPointF(640, 66));
    Lettering cream = gold;
    cream.fill = QColor(255, 244, 214);
    cream.outline_width = 6;
    drawLettering(p, upper, cream);

    // A warm highlight across the top of the big letters.
    drawLettering(p, wobbly, gold);
    p.save();
    p.setClipPath(wobbly);
    QLinearGradient shine(0, wobbly.boundingRect().top(), 0, wobbly.boundingRect().bottom());
    shine.setColorAt(0, QColor(255, 250, 210, 200));
    shine.setColorAt(0.45, QColor(255, 226, 120, 0));
    shine.setColorAt(1, QColor(214, 120, 40, 150));
    p.fillRect(wobbly.boundingRect(), shine);
    p.restore();
}

} // namespace

QImage drawBackground(const Fonts &fonts)
{
    QImage image = transparentImage(950, 540);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    drawSky(p);
    drawCloud(p, QPointF(560, 250), 0.8);
    drawCloud(p, QPointF(905, 205), 0.7);
    drawCloud(p, QPointF(470, 120), 0.6);
    drawCloud(p, QPointF(860, 110), 0.55);

    // Far hills in the haze, with a row of pines.
    QPainterPath far = ridge({{0, 300},
                              {140, 282},
                              {280, 306},
                              {430, 284},
                              {560, 266},
                              {700, 290},
                              {830, 272},
                              {950, 292}},
                             540);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 186, 168));
    p.drawPath(far);
    // The remainders vary spacing and height without random numbers: the first four pines stand at
    // x 470, 485, 500 and 506, and are 18, 23, 28 and 18 high.
    for (int i = 0; i < 14; ++i)
        drawPine(p, QPointF(470 + i * 12 + (i % 3) * 3, 282 + (i % 4)), 18 + (i % 3) * 5,
                 QColor(112, 152, 128));

    QPainterPath middle = ridge({{0, 360},
                                 {160, 342},
                                 {330, 366},
                                 {480, 336},
                                 {600, 318},
                                 {740, 306},
                                 {880, 322},
                                 {950, 316}},
                                540);
    QLinearGradient meadow(0, 300, 0, 540);
    meadow.setColorAt(0, QColor(150, 192, 100));
    meadow.setColorAt(1, QColor(98, 150, 62));
    // The painter still has no pen after the far hills and pines, so this slope gets no outline
    // either.
    p.setBrush(meadow);
    p.drawPath(middle);

    drawWindmill(p, QPointF(612, 322), 1.15);
    drawCottage(p,
                {QPointF(520, 338), 34, 24, 3, QColor(190, 92, 64), QColor(240, 226, 196), false});
    drawCottage(p,
                {QPointF(690, 312), 30, 22, -3, QColor(214, 160, 84), QColor(236, 220, 186), true});
    drawRoundTree(p, QPointF(560, 340), 34, 3);

    QPainterPath near =
        ridge({{420, 540}, {430, 440}, {540, 404}, {660, 380}, {800, 370}, {950, 384}}, 540);
    QLinearGradient hill(0, 360, 0, 540);
    hill.setColorAt(0, QColor(136, 182, 80));
    hill.setColorAt(1, QColor(88, 138, 50));
    p.setBrush(hill);
    p.setPen(inkPen(1.6, 90));
    p.drawPath(near);

    drawClockTower(p, QPointF(884, 374));
    drawCottage(p,
                {QPointF(592, 408), 62, 44, 5, QColor(196, 86, 58), QColor(244, 230, 200), true});
    drawCottage(
        p, {QPointF(660, 392), 50, 38, -5, QColor(216, 166, 86), QColor(238, 218, 178), false});
    drawCottage(p,
                {QPointF(712, 386), 46, 34, 6, QColor(120, 128, 182), QColor(246, 232, 206), true});
    drawCottage(p,
                {QPointF(800, 378), 62, 46, -6, QColor(200, 96, 62), QColor(240, 222, 188), true});
    drawRoundTree(p, QPointF(752, 390), 44, 9);
    // The foot lies on the right edge, so only the left half of this tree shows.
    drawRoundTree(p, QPointF(950, 400), 60, 11);

    drawPath(p);

    QPainterPath front =
        ridge({{420, 492}, {520, 476}, {620, 486}, {760, 478}, {860, 490}, {950, 482}}, 540);
    QLinearGradient grass(0, 470, 0, 540);
    grass.setColorAt(0, QColor(110, 160, 64));
    grass.setColorAt(1, QColor(72, 120, 42));
    p.setBrush(grass);
    p.setPen(inkPen(1.4, 90));
    p.drawPath(front);

    drawCottage(p,
                {QPointF(512, 496), 86, 58, 8, QColor(188, 82, 56), QColor(246, 232, 204), true});
    drawRoundTree(p, QPointF(458, 508), 92, 21);
    drawFence(p, QPointF(600, 520), QPointF(690, 514), 4);
    drawFence(p, QPointF(760, 514), QPointF(815, 520), 3);
    drawFlowers(p, QRectF(440, 486, 390, 52), 70, 41);
    // The tufts reach the right edge; the plaque is painted after them, so none grow over the
    // version lines.
    drawGrassTufts(p, QRectF(440, 480, 510, 58), 60, 43);

    drawTitle(p, fonts);
    drawVersionPlaque(p);
    return image;
}

} // namespace art
