#include "app/screen_follow.h"

#include "app/screen_fit.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>

QPoint kept_inside(const QRect &frame, const QRect &available)
{
    if (available.isEmpty() || available.contains(frame))
        return frame.topLeft();
    QPoint place = centred_inside(frame.size(), available);
    if (frame.width() > available.width())
        place.setX(available.right() + 1 - frame.width());
    return place;
}

namespace {

void place_again(QWidget &window)
{
    const QWindow *native = window.windowHandle();
    const QScreen *screen = native ? native->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect frame = window.frameGeometry();
    const QPoint place = kept_inside(frame, screen->availableGeometry());
    if (place != frame.topLeft())
        window.move(place + (window.pos() - frame.topLeft()));
}

} // namespace

void follow_screen(QWidget &window)
{
    QWindow *native = window.windowHandle();
    if (!native)
        return;
    // Several changes come in a burst (the screen's size, then its free area); the window is
    // placed once they are all in.
    auto *pending = new QTimer(&window);
    pending->setSingleShot(true);
    pending->setInterval(0);
    QObject::connect(pending, &QTimer::timeout, &window, [&window] { place_again(window); });

    // The connection to the screen the window is on now, moved along when it changes screens.
    auto watched = std::make_shared<QMetaObject::Connection>();
    const auto watch = [pending, watched](QScreen *screen) {
        QObject::disconnect(*watched);
        if (screen)
            *watched = QObject::connect(screen, &QScreen::availableGeometryChanged, pending,
                                        qOverload<>(&QTimer::start));
        pending->start();
    };
    watch(native->screen());
    QObject::connect(native, &QWindow::screenChanged, pending, watch);
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, pending,
                     qOverload<>(&QTimer::start));
}
