/*
 * An application-wide event filter takes notes as boxes show, while a repeating timer separately
 * answers whichever message box is the active modal widget.
 */
#include "message_box_watcher.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QMessageBox>

MessageBoxWatcher::MessageBoxWatcher(Answer answer) : answer(std::move(answer))
{
    qApp->installEventFilter(this);
    connect(&poll, &QTimer::timeout, this, [this] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        ++answered;
        if (this->answer)
            this->answer(*box);
        // The answer may have closed the box already, and its result must then stand.
        if (box->isVisible())
            box->accept();
    });
    poll.start(20);
}

MessageBoxWatcher::~MessageBoxWatcher()
{
    qApp->removeEventFilter(this);
}

bool MessageBoxWatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        if (auto *box = qobject_cast<QMessageBox *>(watched)) {
            QWidget *behind = box->parentWidget();
            auto *status = behind ? behind->findChild<QLabel *>("label_status") : nullptr;
            shown.append({box->windowTitle(), box->text(), box->informativeText(),
                          status ? status->text() : QString()});
        }
    }
    // False passes the event on to its receiver, so watching does not change how the application
    // behaves.
    return false;
}
