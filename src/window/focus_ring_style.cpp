#include "window/focus_ring_style.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleOption>
#include <QTimer>

namespace {

// Cream, like the lettering on the buttons, so the ring reads on wood, leaf and sky alike.
const QColor RING(255, 246, 222);
const QColor RING_EDGE(62, 38, 22);

// The knobs' pictures are as wide as they are high; the planks and Play are wide.
bool is_round(const QRect &rect)
{
    return qAbs(rect.width() - rect.height()) <= 2;
}

class FocusShownOnShow : public QObject {
public:
    explicit FocusShownOnShow(QWidget &window) : QObject(&window), window(window)
    {
        window.installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // After the show has been handled, which is where Qt resets the flag.
        if (watched == &window && event->type() == QEvent::Show)
            QTimer::singleShot(0, this, [this] {
                window.setAttribute(Qt::WA_KeyboardFocusChange);
                if (QWidget *focus = window.focusWidget())
                    focus->update();
            });
        return false;
    }

private:
    QWidget &window;
};

} // namespace

void show_focus_when_shown(QWidget &window)
{
    new FocusShownOnShow(window);
}

void FocusRingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                   QPainter *painter, const QWidget *widget) const
{
    if (element != PE_FrameFocusRect || !qobject_cast<const QPushButton *>(widget)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // A click gives a button the focus too; only a keyboard user needs to see where it is.
    if (!(option->state & State_KeyboardFocusChange))
        return;

    // Around the picture's body, inside the button's rectangle (not the label area the option
    // carries), so that the whole ring is drawn.
    const QRectF bounds = QRectF(widget->rect()).adjusted(2.5, 2.5, -2.5, -2.5);
    QPainterPath ring;
    if (is_round(widget->rect()))
        ring.addEllipse(bounds);
    else
        ring.addRoundedRect(bounds, bounds.height() / 4, bounds.height() / 4);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(RING_EDGE, 3.0));
    painter->drawPath(ring);
    painter->setPen(QPen(RING, 1.5));
    painter->drawPath(ring);
    painter->restore();
}
