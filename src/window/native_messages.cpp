#include "window/native_messages.h"

namespace native_messages {

QPoint nativePoint(qintptr l_param)
{
    const auto x = qint16(quint16(quintptr(l_param) & 0xffff));
    const auto y = qint16(quint16((quintptr(l_param) >> 16) & 0xffff));
    return QPoint(x, y);
}

QPoint logicalPoint(const QPoint &native, const Screen &screen)
{
    const QPoint origin = screen.geometry.topLeft();
    // Truncation, not rounding: int() of the double quotient, toward zero on both sides of the
    // origin.
    return origin + QPoint(int((native.x() - origin.x()) / screen.factor),
                           int((native.y() - origin.y()) / screen.factor));
}

Screen screenAt(const QPoint &native, const QVector<Screen> &screens)
{
    for (const Screen &screen : screens) {
        const QSizeF size = QSizeF(screen.geometry.size()) * screen.factor;
        const QRect physical(screen.geometry.topLeft(), size.toSize());
        if (physical.contains(native))
            return screen;
    }
    return screens.first();
}

quint32 framelessStyle(quint32 style)
{
    return (style & ~STYLE_SYSTEM_MENU) | STYLE_CAPTION;
}

Outcome handleMessage(const Message &message, long *result, const ScreenLookup &screen_at,
                      const DragAreaTest &is_drag_area)
{
    switch (message.message) {
    case GET_MIN_MAX_INFO:
        // Neither answered nor passed to Qt: the window's size is fixed, the system's default
        // limits serve.
        return Outcome::LeftToSystem;
    case CALC_SIZE: {
        // Answering with the proposed rectangle makes the whole window client area, so no
        // native caption or border is drawn; the top edge gives one pixel back to the frame
        // kept for the shadow, unless it already lies at 0.
        auto *rect = reinterpret_cast<Rect *>(message.l_param);
        if (rect->top != 0)
            rect->top -= 1;
        *result = CALC_SIZE_REDRAW;
        return Outcome::Consumed;
    }
    case HIT_TEST: {
        *result = HIT_NOWHERE;
        const QPoint native = nativePoint(message.l_param);
        if (is_drag_area(logicalPoint(native, screen_at(native)))) {
            *result = HIT_CAPTION;
            return Outcome::Consumed;
        }
        return Outcome::LeftToSystem;
    }
    case CAPTION_DOUBLE_CLICK:
        // A double-click on the caption would maximise the fixed-size window.
        *result = 0;
        return Outcome::Consumed;
    default:
        return Outcome::ForwardToBase;
    }
}

} // namespace native_messages
