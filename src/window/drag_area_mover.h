#pragma once

#include <QEvent>
#include <QObject>
#include <QPoint>

class FramelessWindow;
class QMouseEvent;

// Moves a frameless window where no native hit test exists: a left press on the window's drag
// area, once the pointer has travelled the platform's drag distance with the button held,
// starts the window manager's move, or, where the window manager declines (or there is none),
// moves the window by the pointer's travel until the button is released. A click or a
// double-click there moves nothing; presses elsewhere reach the widgets untouched.
//
// It watches the window's native QWindow, which sees every mouse event before any widget does,
// so the decision rests on the drag-area rule alone, as the native hit test does on Windows.
class DragAreaMover : public QObject {
    Q_OBJECT

public:
    explicit DragAreaMover(FramelessWindow *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchNativeWindow();
    bool handleMouse(QEvent::Type type, QMouseEvent *event);
    void startMoveOnceDragged(const QPoint &global_position);

    enum class State { Idle, Pressed, FollowingPointer };

    FramelessWindow *window;
    State state = State::Idle;
    QPoint press_position;
    QPoint window_start;
};
