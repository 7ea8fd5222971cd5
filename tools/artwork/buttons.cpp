/*
 * Paints every button of the window as a set of images, one for each state it can be in.
 * drawButtons walks a table of buttons and hands each paint function to paintFace, which runs it
 * on a fresh transparent image with a Look for the state. The Look alone decides tint, body
 * position and shadow, so a paint function holds no state logic of its own. The paint functions
 * layer their parts in a fixed order: shadow, body, gloss, ink outline, lettering. The disabled
 * face is not painted but derived from the finished normal one.
 */
#include "buttons.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <functional>

namespace art {
namespace {

const QColor INK(62, 38, 22);
const QColor CREAM(255, 246, 222);

// Disabled is missing on purpose of the drawing code: that face is made by greying the normal
// image in drawButtons.
enum class State { Normal, Over, Pressed };

// How one state tints a colour and where the button's body sits.
struct Look {
    State state;
    // Applied to body colours and the lettering's fill. Ink, shadow and gloss are used untinted,
    // so they look alike in all three states.
    QColor tint(const QColor &colour) const
    {
        switch (state) {
        case State::Over:
            return mix(colour, QColor(255, 250, 235), 0.22);
        case State::Pressed:
            return colour.darker(122);
        case State::Normal:
            break;
        }
        return colour;
    }
    // A pressed body sinks by 2 and its shadow offset shrinks by the same 2. The shadow is
    // measured from the sunken body, so it stays put: 0 + 3.5 equals 2 + 1.5.
    qreal drop() const { return state == State::Pressed ? 2 : 0; }
    qreal shadow() const { return state == State::Pressed ? 1.5 : 3.5; }
};

using Painter = std::function<void(QPainter &, const Look &)>;

QImage paintFace(const QSize &size, const Look &look, const Painter &paint)
{
    QImage image = transparentImage(size.width(), size.height());
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    paint(p, look);
    return image;
}

// Has to be called before the body is filled, which then covers all of the shadow but a strip
// along the lower edge.
void drawShadow(QPainter &p, const QPainterPath &body, const Look &look)
{
    p.fillPath(body.translated(0, look.shadow()), QColor(34, 18, 6, 110));
}

void drawGloss(QPainter &p, const QPainterPath &body, const QRectF &box)
{
    p.save();
    // The gradient is filled as a plain rectangle, so without the clip it would spill past the
    // rounded corners. restore() lifts the clip again, or the outline drawn next would lose its
    // outer half.
    p.setClipPath(body);
    QLinearGradient gloss(box.topLeft(), box.bottomLeft());
    gloss.setColorAt(0, QColor(255, 255, 255, 110));
    gloss.setColorAt(0.5, QColor(255, 255, 255, 0));
    gloss.setColorAt(1, QColor(0, 0, 0, 40));
    p.fillRect(box, gloss);
    p.restore();
}

Lettering labelLook(const Look &look, qreal outline)
{
    Lettering text;
    text.fill = look.tint(CREAM);
    text.outline = INK;
    text.outline_width = outline;
    return text;
}

void drawPlay(QPainter &p, const Look &look, const Fonts &fonts)
{
    // In the 405x75 image the body spans y 3 to 67, or 5 to 69 when pressed, and the shadow ends
    // at 70.5 either way. Larger offsets need a taller image.
    const QRectF box(4, 3 + look.drop(), 397, 64);
    QPainterPath body;
    body.addRoundedRect(box, 20, 20);
    drawShadow(p, body, look);
    QLinearGradient leaf(box.topLeft(), box.bottomLeft());
    leaf.setColorAt(0, look.tint(QColor(150, 210, 92)));
    leaf.setColorAt(1, look.tint(QColor(66, 132, 44)));
    p.setPen(Qt::NoPen);
    p.setBrush(leaf);
    p.drawPath(body);
    drawGloss(p, body, box);
    p.setPen(QPen(INK, 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(body);
    QPainterPath rim;
    // Inset by 5 with the radius reduced from 20 to 15, which keeps the rim parallel to the body's
    // edge around the corners.
    rim.addRoundedRect(box.adjusted(5, 5, -5, -5), 15, 15);
    p.setPen(QPen(look.tint(QColor(214, 240, 170, 170)), 1.5));
    p.drawPath(rim);

    QFont font(fonts.body);
    font.setPixelSize(40);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    // The word is moved 18 right because the arrow and its gap add 26 + 16 = 42 on the left; about
    // half of that keeps the pair centred.
    QPainterPath word = centredText(font, QStringLiteral("PLAY"), box.center() + QPointF(18, 1));
    QPainterPath arrow;
    const QPointF tip(word.boundingRect().left() - 16, box.center().y());
    arrow.moveTo(tip + QPointF(-26, -16));
    arrow.lineTo(tip);
    arrow.lineTo(tip + QPointF(-26, 16));
    arrow.closeSubpath();
    word.addPath(arrow);
    // The outlines of a glyph overlap where its strokes meet (the arms and stem of the Y). Under
    // the path's default odd-even rule the overlap is a hole and the dark outline shows through.
    word.setFillRule(Qt::WindingFill);
    drawLettering(p, word, labelLook(look, 6));
}

// The three small plank buttons share a body and carry an emblem and a word.
void drawPlank(QPainter &p, const Look &look, const Fonts &fonts, const QString &word,
               const std::function<QPainterPath(const QPointF &)> &emblem)
{
    const QRectF box(3, 3 + look.drop(), 112, 36);
    QPainterPath body;
    body.addRoundedRect(box, 10, 10);
    drawShadow(p, body, look);
    // The last argument depends only on the word's length, so a button passes the same number in
    // every state: 49 for WEBSITE, 28 for CHAT.
    fillWood(p, body, look.tint(QColor(226, 172, 106)), look.tint(QColor(166, 106, 52)),
             quint32(word.size() * 7));
    drawGloss(p, body, box);
    p.setPen(QPen(INK, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(body);

    QFont font(fonts.body);
    font.setPixelSize(14);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    QPainterPath text;
    text.addText(0, 0, font, word);
    const QPainterPath mark = emblem(QPointF(0, 0));
    const qreal gap = 5;
    // Emblem, gap and word are centred as one unit by their measured widths. With an 18 wide
    // emblem and a 60 wide word the total is 83, so around x = 59 the emblem starts at 17.5 and
    // the word at 40.5.
    const qreal total = mark.boundingRect().width() + gap + text.boundingRect().width();
    const qreal left = box.center().x() - total / 2;
    // Subtracting the path's own left edge and vertical middle cancels wherever it was built, so
    // emblems need not be symmetric about their origin.
    QPainterPath label =
        mark.translated(QPointF(left, box.center().y()) -
                        QPointF(mark.boundingRect().left(), mark.boundingRect().center().y()));
    label.addPath(
        text.translated(QPointF(left + mark.boundingRect().width() + gap, box.center().y()) -
                        QPointF(text.boundingRect().left(), text.boundingRect().center().y())));
    drawLettering(p, label, labelLook(look, 3.5));
}

QPainterPath globe(const QPointF &at)
{
    QPainterPath ring;
    ring.addEllipse(at, 9, 9);
    QPainterPath inner;
    inner.addEllipse(at, 6.4, 6.4);
    QPainterPath shape = ring.subtracted(inner);
    QPainterPath meridian;
    meridian.addEllipse(at, 3.2, 8.5);
    QPainterPath meridian_hole;
    meridian_hole.addEllipse(at, 1.4, 6.8);
    // The meridian is hollowed before it joins the ring. Its hole reaches 6.8 up and down, past
    // the ring's inner radius of 6.4, and would notch the ring if cut afterwards.
    shape = shape.united(meridian.subtracted(meridian_hole));
    QPainterPath equator;
    equator.addRect(QRectF(at.x() - 8.5, at.y() - 1, 17, 2));
    return shape.united(equator);
}

QPainterPath gear(const QPointF &at)
{
    QPainterPath shape;
    for (int i = 0; i < 8; ++i) {
        QTransform turn;
        turn.translate(at.x(), at.y());
        // Applied to points in reverse order: the tooth turns about the origin first and is then
        // moved to `at`.
        turn.rotate(i * 45);
        QPainterPath tooth;
        // Spans 4.5 to 9.5 from the centre, so it overlaps the wheel of radius 6.8 and leaves 2.7
        // showing without a seam.
        tooth.addRect(QRectF(-2.2, -9.5, 4.4, 5));
        shape = shape.united(turn.map(tooth));
    }
    QPainterPath wheel;
    wheel.addEllipse(at, 6.8, 6.8);
    QPainterPath hole;
    hole.addEllipse(at, 2.6, 2.6);
    return shape.united(wheel).subtracted(hole);
}

QPainterPath bubble(const QPointF &at)
{
    QPainterPath shape;
    shape.addRoundedRect(QRectF(at.x() - 11, at.y() - 9, 22, 15), 6, 6);
    QPainterPath tail;
    // Two corners lie inside the body, whose lower edge is at 6, so the union has no gap; the tip
    // hangs 5 below it.
    tail.moveTo(at + QPointF(-6, 4));
    tail.lineTo(at + QPointF(-8, 11));
    tail.lineTo(at + QPointF(1, 5));
    tail.closeSubpath();
    shape = shape.united(tail);
    // Three dots of chatter.
    for (const qreal dx : {-5.5, 0.0, 5.5}) {
        QPainterPath dot;
        dot.addEllipse(at + QPointF(dx, -1.5), 1.8, 1.8);
        shape = shape.subtracted(dot);
    }
    return shape;
}

// Minimise and close: round knobs with a mark.
void drawKnob(QPainter &p, const Look &look, const QColor &light, const QColor &dark,
              const QPainterPath &mark)
{
    const QPointF centre(22, 21 + look.drop());
    QPainterPath body;
    body.addEllipse(centre, 18.5, 18.5);
    drawShadow(p, body, look);
    // The highlight sits 10 up and left of the centre. The far rim is 28.5 away, beyond the radius
    // of 26, and so gets the full dark colour.
    QRadialGradient shade(centre - QPointF(6, 8), 26);
    shade.setColorAt(0, look.tint(light));
    shade.setColorAt(1, look.tint(dark));
    p.setPen(Qt::NoPen);
    p.setBrush(shade);
    p.drawPath(body);
    drawGloss(p, body, body.boundingRect());
    p.setPen(QPen(INK, 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(body);
    // Marks are built around the origin, so moving them to the centre also makes them sink with a
    // pressed knob.
    drawLettering(p, mark.translated(centre), labelLook(look, 3));
}

QPainterPath minimiseMark()
{
    QPainterPath bar;
    bar.addRoundedRect(QRectF(-8.5, 2, 17, 5), 2.5, 2.5);
    return bar;
}

QPainterPath closeMark()
{
    QPainterPath cross;
    for (const int angle : {45, -45}) {
        QTransform turn;
        turn.rotate(angle);
        QPainterPath arm;
        arm.addRoundedRect(QRectF(-10, -2.6, 20, 5.2), 2.6, 2.6);
        // United rather than merely added, so the crossing of the arms is neither a hole nor
        // crossed by outlines.
        cross = cross.united(turn.map(arm));
    }
    return cross;
}

} // namespace

QVector<ButtonFace> drawButtons(const Fonts &fonts)
{
    // The stem goes into the file name and the painted word is separate, as with Discord and CHAT.
    // Some paint functions hold `fonts` by reference, so the table must not outlive this call.
    const struct {
        const char *stem;
        QSize size;
        Painter paint;
    } buttons[] = {
        {"Play", QSize(405, 75), [&](QPainter &p, const Look &l) { drawPlay(p, l, fonts); }},
        {"Website", QSize(118, 45),
         [&](QPainter &p, const Look &l) {
             drawPlank(p, l, fonts, QStringLiteral("WEBSITE"), globe);
         }},
        {"Settings", QSize(118, 45),
         [&](QPainter &p, const Look &l) {
             drawPlank(p, l, fonts, QStringLiteral("SETTINGS"), gear);
         }},
        {"Discord", QSize(118, 45),
         [&](QPainter &p, const Look &l) {
             drawPlank(p, l, fonts, QStringLiteral("CHAT"), bubble);
         }},
        {"Minimize", QSize(44, 45),
         [](QPainter &p, const Look &l) {
             drawKnob(p, l, QColor(232, 184, 116), QColor(160, 98, 46), minimiseMark());
         }},
        {"Close", QSize(44, 45),
         [](QPainter &p, const Look &l) {
             drawKnob(p, l, QColor(236, 118, 92), QColor(158, 44, 30), closeMark());
         }},
    };

    QVector<ButtonFace> faces;
    for (const auto &button : buttons) {
        // Gives names such as buttons_Play_normal.png. The four faces of a button stay together in
        // the returned list, in the table's order.
        const QString prefix = QStringLiteral("buttons_%1_").arg(QLatin1String(button.stem));
        const QImage normal = paintFace(button.size, {State::Normal}, button.paint);
        faces.append({prefix + QStringLiteral("normal.png"), normal});
        faces.append({prefix + QStringLiteral("over.png"),
                      paintFace(button.size, {State::Over}, button.paint)});
        faces.append({prefix + QStringLiteral("pressed.png"),
                      paintFace(button.size, {State::Pressed}, button.paint)});
        faces.append({prefix + QStringLiteral("disabled.png"), greyedOut(normal)});
    }
    return faces;
}

} // namespace art
