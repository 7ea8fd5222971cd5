#include "window/launcher_update_prompt.h"

#include "core/constants.h"

#include <QCoreApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>

namespace {

// A box with a single button treats that button as its escape button: Escape "clicks" it
// and closing the box reports it as clicked. Escape closes the box here instead, and only a
// real press of the button counts as the answer.
class EscapeCloses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->matches(QKeySequence::Cancel)) {
            static_cast<QWidget *>(watched)->close();
            return true;
        }
        return false;
    }
};

} // namespace

bool ask_to_download_new_launcher(const QString &ok_text, const QString &offered_version)
{
    QMessageBox box;
    box.setWindowTitle(LAUNCHER_UPDATE_TITLE);
    box.setText(LAUNCHER_OUT_OF_DATE_TEXT);
    // The fixed text asks for OK alone; the player also learns that the launcher goes away
    // whatever they answer, what it is replaced by, and how to decline.
    box.setInformativeText(
        QCoreApplication::translate("LauncherWindow",
                                    "The server offers launcher %1; this one (%2) closes now. "
                                    "Escape or closing this box means not now.")
            .arg(offered_version, LAUNCHER_VERSION));
    box.setIcon(QMessageBox::Warning);
    // The box has no parent to take an icon from; without its own the taskbar shows a generic one.
    box.setWindowIcon(QIcon(QStringLiteral(":/ico/assets/icon.ico")));
    QPushButton *ok = box.addButton(ok_text, QMessageBox::YesRole);

    bool answered = false;
    QObject::connect(ok, &QAbstractButton::clicked, &box, [&answered] { answered = true; });
    EscapeCloses escape_closes;
    box.installEventFilter(&escape_closes);

    box.exec();
    return answered && box.clickedButton() == ok;
}
