#pragma once

#include <QEventLoop>
#include <QObject>

// Calls `start`, then waits in a nested event loop until `sender` emits `signal`, keeping the
// window responsive. The signal is connected before `start` runs, so a signal that `start`
// causes at once is not missed. Returns false when the loop ended without that signal, which
// means the application is quitting: QCoreApplication::exit() and quit(), which the last
// window's closing calls, end every event loop running on the thread, and each loop started
// after that returns at once until the outermost exec() has returned. Whoever waited must then
// give up rather than carry on as if the awaited thing had happened.
template <typename Sender, typename Signal, typename Start>
bool wait_for_signal(const Sender *sender, Signal signal, Start start)
{
    QEventLoop loop;
    bool arrived = false;
    QObject::connect(sender, signal, &loop, [&arrived, &loop] {
        arrived = true;
        loop.quit();
    });
    start();
    loop.exec();
    return arrived;
}

template <typename Sender, typename Signal>
bool wait_for_signal(const Sender *sender, Signal signal)
{
    return wait_for_signal(sender, signal, [] {});
}
