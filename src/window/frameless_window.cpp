#include "window/frameless_window.h"

#include "window/native_messages.h"

#ifdef Q_OS_WIN
#include "window/native_binding.h"
#else
#include "window/drag_area_mover.h"
#endif

FramelessWindow::FramelessWindow(QWidget *parent) : QMainWindow(parent)
{
#ifndef Q_OS_WIN
    // Elsewhere there is no native hit test to answer; the mover starts the window's move
    // itself when a press lands on the caption.
    new DragAreaMover(this);
#endif
}

FramelessWindow::~FramelessWindow() = default;

void FramelessWindow::setTitleWidget(QWidget *widget)
{
    title_widget = widget;
    if (widget)
        connect(widget, SIGNAL(destroyed(QObject *)), this, SLOT(onTitleBarDestroyed()));
}

void FramelessWindow::addPassThroughWidget(QWidget *widget)
{
    if (widget && !pass_through_widgets.contains(widget))
        pass_through_widgets.append(widget);
}

void FramelessWindow::applyFramelessStyle()
{
    const bool visible = isVisible();
    // Changing the flags hides a visible window; it is shown again below.
    setWindowFlags((windowFlags() & ~Qt::WindowMaximizeButtonHint) | Qt::Window |
                   Qt::FramelessWindowHint | Qt::WindowSystemMenuHint);
#ifdef Q_OS_WIN
    native_binding::applyNativeFrame(winId());
#endif
    setVisible(visible);

    // The window ends one pixel lower than its form, through h - 2: 539 for the launcher,
    // whose artwork keeps nothing essential on its last row.
    const int height = size().height();
    setFixedHeight(height - 2);
    setFixedHeight(height - 1);
}

bool FramelessWindow::isDragArea(const QPoint &global_position) const
{
    if (!title_widget)
        return false;
    const QPoint local = title_widget->mapFromGlobal(global_position);
    if (!title_widget->rect().contains(local))
        return false;
    // childAt skips hidden widgets, so the area under a hidden child is caption too.
    QWidget *child = title_widget->childAt(local);
    return !child || pass_through_widgets.contains(child);
}

void FramelessWindow::onTitleBarDestroyed()
{
    // An earlier title widget's connection stays in place; only the current one is cleared.
    if (sender() == title_widget)
        title_widget = nullptr;
}

void FramelessWindow::showFullScreen()
{
    QWidget::showFullScreen();
}

bool FramelessWindow::nativeEvent(const QByteArray &eventType, void *message, long *result)
{
#ifdef Q_OS_WIN
    using native_messages::Outcome;
    const Outcome outcome = native_messages::handleMessage(
        native_binding::messageFields(message), result,
        [this](const QPoint &native) { return native_binding::screenUnder(native, this); },
        [this](const QPoint &position) { return isDragArea(position); });
    if (outcome == Outcome::Consumed)
        return true;
    if (outcome == Outcome::LeftToSystem)
        return false;
#endif
    return QMainWindow::nativeEvent(eventType, message, result);
}
