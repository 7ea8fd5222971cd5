/*
 * Paints two pictures on transparent images: a parchment news sheet in a wooden frame, and a dark
 * plank with a groove for the progress bar. Both are built back to front, so the order of the
 * calls is part of the look. The wording comes from news_text, while the places are fixed offsets,
 * on the board mostly from the frame and the sheet inside it. The helpers leave their pen and
 * brush set on the shared painter, so whatever is drawn next must choose its own.
 */
#include "panels.h"

#include "window/news_text.h"

#include <QLinearGradient>
#include <QRadialGradient>

namespace art {
namespace {

const QColor INK(62, 38, 22);
const QColor PRINT(74, 44, 23);
const QColor HEADLINE(140, 52, 30);

void drawNail(QPainter &p, const QPointF &at)
{
    // The gradient lives in painter coordinates, not the nail's own, so it is built anew for each
    // position; its centre sits up and left of the nail to suggest light from there.
    QRadialGradient head(at - QPointF(1.2, 1.2), 4.5);
    head.setColorAt(0, QColor(236, 228, 208));
    head.setColorAt(1, QColor(112, 96, 80));
    p.setPen(QPen(INK, 1.2));
    p.setBrush(head);
    p.drawEllipse(at, 4, 4);
}

void drawPumpkin(QPainter &p, const QPointF &centre)
{
    p.setPen(QPen(INK, 2.0));
    p.setBrush(QColor(94, 140, 52));
    QPainterPath stem;
    stem.moveTo(centre + QPointF(-3, -18));
    stem.quadTo(centre + QPointF(0, -32), centre + QPointF(9, -30));
    stem.lineTo(centre + QPointF(4, -17));
    stem.closeSubpath();
    p.drawPath(stem);
    QRadialGradient skin(centre + QPointF(-8, -8), 34);
    skin.setColorAt(0, QColor(252, 176, 76));
    skin.setColorAt(1, QColor(214, 108, 36));
    p.setBrush(skin);
    // The middle lobe comes last to overlap the two side ones. All three share one gradient, so
    // the highlight runs across the whole pumpkin, which reaches 30 pixels to either side of its
    // centre before the pen.
    for (const qreal dx : {-14.0, 14.0, 0.0})
        p.drawEllipse(centre + QPointF(dx, 0), dx == 0.0 ? 15 : 16, 19);
    QPainterPath leaf;
    leaf.moveTo(centre + QPointF(4, -20));
    leaf.quadTo(centre + QPointF(18, -34), centre + QPointF(26, -22));
    leaf.quadTo(centre + QPointF(14, -18), centre + QPointF(4, -20));
    p.setBrush(QColor(120, 170, 70));
    p.drawPath(leaf);
}

void drawFlourish(QPainter &p, qreal y, qreal left, qreal right)
{
    const qreal middle = (left + right) / 2;
    p.setPen(QPen(PRINT, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(left, y), QPointF(middle - 12, y));
    p.drawLine(QPointF(middle + 12, y), QPointF(right, y));
    QPainterPath diamond;
    diamond.moveTo(middle, y - 6);
    diamond.lineTo(middle + 7, y);
    diamond.lineTo(middle, y + 6);
    diamond.lineTo(middle - 7, y);
    diamond.closeSubpath();
    p.setBrush(HEADLINE);
    p.drawPath(diamond);
}

} // namespace

QImage drawNewsBoard(const Fonts &fonts)
{
    QImage image = transparentImage(455, 433);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // The wooden frame with a soft shadow, all inside the visible 12..443 × 16..417.
    const QRectF frame(15, 19, 424, 392);
    QPainterPath shadow;
    shadow.addRoundedRect(frame.translated(2, 4), 16, 16);
    p.fillPath(shadow, QColor(40, 22, 8, 80));
    QPainterPath outer;
    outer.addRoundedRect(frame, 16, 16);
    fillWood(p, outer, QColor(196, 136, 78), QColor(128, 78, 38), 17);
    p.setPen(QPen(INK, 3));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outer);

    // Parchment with darker, slightly burnt edges.
    const QRectF sheet = frame.adjusted(17, 17, -17, -17);
    QPainterPath paper;
    paper.addRoundedRect(sheet, 6, 6);
    // The radius is 0.72 × 390 = 280.8. The middle of a side edge lies 195 out (0.69) and a corner
    // about 265 out (0.94), so the burnt tone gathers in the corners.
    QRadialGradient aged(sheet.center(), sheet.width() * 0.72);
    aged.setColorAt(0, QColor(253, 244, 218));
    aged.setColorAt(0.75, QColor(246, 228, 186));
    aged.setColorAt(1, QColor(222, 188, 128));
    p.setPen(QPen(QColor(90, 56, 28), 2));
    p.setBrush(aged);
    p.drawPath(paper);
    for (const QPointF &corner :
         {frame.topLeft() + QPointF(9, 9), frame.topRight() + QPointF(-9, 9),
          frame.bottomLeft() + QPointF(9, -9), frame.bottomRight() + QPointF(-9, -9)})
        drawNail(p, corner);

    QFont masthead(fonts.title);
    masthead.setPixelSize(36);
    Lettering title;
    title.fill = HEADLINE;
    title.outline = QColor(255, 248, 226);
    title.outline_width = 4;
    drawLettering(
        p,
        centredText(masthead, news_text::masthead(), QPointF(sheet.center().x(), sheet.top() + 34)),
        title);
    drawFlourish(p, sheet.top() + 64, sheet.left() + 26, sheet.right() - 26);

    QFont headline(fonts.body);
    headline.setPixelSize(23);
    headline.setBold(true);
    p.setFont(headline);
    p.setPen(PRINT);
    const QRectF headline_box(sheet.left() + 22, sheet.top() + 76, sheet.width() - 44, 30);
    p.drawText(headline_box, Qt::AlignLeft | Qt::AlignVCenter, news_text::headline());

    QFont body(fonts.body);
    body.setPixelSize(15);
    p.setFont(body);
    // The lead is 100 pixels narrower than the sheet's usual text width: it ends at x 322, and the
    // pumpkin centred at 370 begins near 339.
    const QRectF lead(sheet.left() + 22, sheet.top() + 110, sheet.width() - 122, 80);
    p.drawText(lead, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, news_text::lead());
    drawPumpkin(p, QPointF(sheet.right() - 52, sheet.top() + 152));

    const QStringList items = news_text::items();
    qreal y = sheet.top() + 194;
    for (const QString &item : items) {
        const QRectF box(sheet.left() + 40, y, sheet.width() - 66, 60);
        // Measured with the font set above, so the step to the next item follows the wrapped
        // height: 36 pixels of text move y by 42. The list starts at y 230 and the sign-off box at
        // 358, which leaves 128 pixels for all items and their gaps.
        const QRectF used = p.boundingRect(box, Qt::AlignLeft | Qt::TextWordWrap, item);
        p.setBrush(HEADLINE);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(sheet.left() + 28, y + 10), 3.5, 3.5);
        // The bullet was drawn without a pen, and text needs one to show.
        p.setPen(PRINT);
        p.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, item);
        y += used.height() + 6;
    }

    QFont sign(fonts.title);
    sign.setPixelSize(21);
    p.setFont(sign);
    p.setPen(HEADLINE);
    p.drawText(QRectF(sheet.left(), sheet.bottom() - 36, sheet.width() - 24, 30),
               Qt::AlignRight | Qt::AlignVCenter, news_text::sign_off());
    return image;
}

QImage drawUpdatePanel()
{
    QImage image = transparentImage(405, 75);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    // Half of the 3-pixel pen falls outside the path, so the outline's outer edge lands on whole
    // pixels, 1..404 × 1..74, inside the image.
    const QRectF plank(2.5, 2.5, 400, 70);
    QPainterPath body;
    body.addRoundedRect(plank, 14, 14);
    fillWood(p, body, QColor(112, 68, 36), QColor(62, 34, 16), 29);
    p.setPen(QPen(QColor(30, 16, 6), 3));
    // drawPath also fills with the current brush, which would hide the wood; the bevel below
    // relies on this too.
    p.setBrush(Qt::NoBrush);
    p.drawPath(body);
    QPainterPath bevel;
    bevel.addRoundedRect(plank.adjusted(4, 4, -4, -4), 10, 10);
    p.setPen(QPen(QColor(196, 140, 86, 120), 1.5));
    p.drawPath(bevel);

    // The groove the progress bar runs in.
    QPainterPath groove;
    // Spans 19..390 × 42..56, 3 pixels beyond the bar on every side. Move it only together with
    // the bar.
    groove.addRoundedRect(QRectF(19, 42, 371, 14), 7, 7);
    p.setPen(QPen(QColor(214, 160, 100, 150), 1.2));
    p.setBrush(QColor(34, 18, 8));
    p.drawPath(groove);

    for (const QPointF &rivet : {QPointF(11, 37), QPointF(394, 37)}) {
        QRadialGradient head(rivet - QPointF(1, 1), 4);
        head.setColorAt(0, QColor(246, 214, 140));
        head.setColorAt(1, QColor(150, 104, 48));
        p.setPen(QPen(QColor(30, 16, 6), 1));
        p.setBrush(head);
        p.drawEllipse(rivet, 3.5, 3.5);
    }
    return image;
}

} // namespace art
