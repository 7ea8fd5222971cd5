/*
 * Filters events at two levels: the window's own only tell when its native handle must be hooked
 * again, while the handle's mouse events decide about moving. A left press on the drag area is
 * offered to the window manager first. If that declines, the positions saved at the press drive
 * the move until the left button is up.
 */
#include "window/drag_area_mover.h"

#include "window/frameless_window.h"

#include <QMouseEvent>
#include <QWindow>

DragAreaMover::DragAreaMover(FramelessWindow *window) : QObject(window), window(window)
{
    // The native window comes and goes (first show, flag changes), so hook it each time.
    window->installEventFilter(this);
    watchNativeWindow();
}

void DragAreaMover::watchNativeWindow()
{
    // Null until the native window exists; a later Show or WinIdChange tries again.
    if (QWindow *handle = window->windowHandle()) {
        handle->removeEventFilter(this);
        handle->installEventFilter(this);
    }
}

bool DragAreaMover::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == window) {
        if (event->type() == QEvent::Show || event->type() == QEvent::WinIdChange)
            watchNativeWindow();
        return false;
    }
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        return handleMouse(event->type(), static_cast<QMouseEvent *>(event));
    default:
        return false;
    }
}

bool DragAreaMover::handleMouse(QEvent::Type type, QMouseEvent *event)
{
    if (following_pointer && type == QEvent::MouseMove && !(event->buttons() & Qt::LeftButton))
        following_pointer = false; // the release went elsewhere
    if (following_pointer) {
        if (type == QEvent::MouseMove) {
            // Measured from the press, so rounding or skipped events never add up: window at (100,
            // 80), press at (300, 90), pointer now at (310, 95) gives (110, 85).
            window->move(window_start + event->globalPos() - press_position);
        } else if (type == QEvent::MouseButtonRelease && event->button() == Qt::LeftButton) {
            following_pointer = false;
        }
        // Other buttons are swallowed too while the window follows the pointer.
        return true;
    }
    if (event->button() != Qt::LeftButton || !window->isDragArea(event->globalPos()))
        return false;
    if (type == QEvent::MouseButtonDblClick)
        return true;
    if (type != QEvent::MouseButtonPress)
        return false;

    if (!window->windowHandle()->startSystemMove()) {
        following_pointer = true;
        press_position = event->globalPos();
        window_start = window->pos();
    }
    return true;
}
