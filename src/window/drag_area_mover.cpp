#include "window/drag_area_mover.h"

#include "window/frameless_window.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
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
    if (state != State::Idle && type == QEvent::MouseMove && !(event->buttons() & Qt::LeftButton))
        state = State::Idle; // the release went elsewhere
    if (state == State::Pressed) {
        if (type == QEvent::MouseMove)
            startMoveOnceDragged(event->globalPos());
        else if (type == QEvent::MouseButtonRelease && event->button() == Qt::LeftButton)
            state = State::Idle; // a click: nothing moves
        return true;
    }
    if (state == State::FollowingPointer) {
        if (type == QEvent::MouseMove)
            window->move(window_start + event->globalPos() - press_position);
        else if (type == QEvent::MouseButtonRelease && event->button() == Qt::LeftButton)
            state = State::Idle;
        return true;
    }
    if (event->button() != Qt::LeftButton || !window->isDragArea(event->globalPos()))
        return false;
    if (type == QEvent::MouseButtonDblClick)
        return true;
    if (type != QEvent::MouseButtonPress)
        return false;

    state = State::Pressed;
    press_position = event->globalPos();
    window_start = window->pos();
    return true;
}

// The window manager's move starts only once the pointer has travelled with the button held, as
// Qt's own drag handlers start it. Started at the press, a quick click whose release reached the
// X server before the window manager took the pointer left the window manager moving the window
// with no button down: the window followed the pointer, and the next key went to the window
// manager (Return ends its move), so Return on the focused Play did nothing.
void DragAreaMover::startMoveOnceDragged(const QPoint &global_position)
{
    const QPoint travel = global_position - press_position;
    if (travel.manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
        return;
    if (window->windowHandle()->startSystemMove()) {
        state = State::Idle;
        return;
    }
    state = State::FollowingPointer;
    window->move(window_start + travel);
}
