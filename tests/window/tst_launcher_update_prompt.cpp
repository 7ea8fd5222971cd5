// The launcher-update prompt, answered every way a player can: OK, Escape, the title bar's close.

#include "core/constants.h"
#include "window/launcher_update_prompt.h"

#include "message_box_watcher.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest>

enum class Answer { Ok, Escape, TitleBarClose };
Q_DECLARE_METATYPE(Answer)

class LauncherUpdatePromptTest : public QObject {
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
};

void LauncherUpdatePromptTest::answers_data()
{
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<bool>("download_page");

    QTest::newRow("OK opens the download page") << Answer::Ok << true;
    QTest::newRow("Escape: not now") << Answer::Escape << false;
    QTest::newRow("title bar close: not now") << Answer::TitleBarClose << false;
}

void LauncherUpdatePromptTest::answers()
{
    QFETCH(Answer, answer);
    QFETCH(bool, download_page);

    // The player reads the box, then answers; polled, since the box runs its own loop.
    QString text, details;
    int buttons = 0;
    MessageBoxWatcher player([&](QMessageBox &box) {
        text = box.text();
        details = box.informativeText();
        buttons = box.buttons().size();
        switch (answer) {
        case Answer::Ok:
            box.buttons().first()->click();
            break;
        case Answer::Escape:
            QTest::keyClick(&box, Qt::Key_Escape);
            break;
        case Answer::TitleBarClose:
            box.close();
            break;
        }
    });

    const QString newer = LAUNCHER_VERSION + ".1";
    const bool opened = ask_to_download_new_launcher("OK", newer);

    QCOMPARE(player.answered, 1);
    QCOMPARE(opened, download_page);
    QCOMPARE(text, LAUNCHER_OUT_OF_DATE_TEXT);
    QCOMPARE(buttons, 1);
    // The box says which launcher the server offers, that this one closes, and what not
    // pressing OK means.
    QVERIFY2(details.contains(newer) && details.contains(LAUNCHER_VERSION), qPrintable(details));
    QVERIFY2(details.contains("closes now"), qPrintable(details));
    QVERIFY2(details.contains("Escape") && details.contains("not now"), qPrintable(details));
}

QTEST_MAIN(LauncherUpdatePromptTest)
#include "tst_launcher_update_prompt.moc"
