#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

class QMessageBox;

// Sees every message box the application shows and answers it as a player would. Boxes are
// noted as they show, so that one a quitting application closes at once still counts; they are
// answered from a timer while they are up, since waiting inside a show callback would stall the
// update's event loops.
class MessageBoxWatcher : public QObject {
public:
    struct Shown {
        QString title;
        QString text;
        QString advice; // the informative text
        QString status; // the status line of the window behind the box, as the box showed
    };
    using Answer = std::function<void(QMessageBox &)>;

    // `answer` looks at each box while it is up and may answer it; a box it leaves open is
    // accepted.
    explicit MessageBoxWatcher(Answer answer = {});
    ~MessageBoxWatcher() override;

    QList<Shown> shown;
    int answered = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Answer answer;
    QTimer poll;
};
