// The game starts in the game directory with the player's environment, not the launcher's own
// choice of event dispatcher.

#include "updater/event_dispatcher.h"
#include "window/game_start.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class GameStartTest : public QObject {
    Q_OBJECT

private slots:
    void game_runs_in_its_folder_without_the_launchers_dispatcher_choice();
};

void GameStartTest::game_runs_in_its_folder_without_the_launchers_dispatcher_choice()
{
    // Given a launcher that chose Qt's dispatcher, and a stand-in game that records where it
    // runs and what it was given,
    use_qt_event_dispatcher();
    qputenv("WT_PLAYER_SETTING", "kept");
    QTemporaryDir game_dir;
    QFile game(game_executable(game_dir.path()));
    QVERIFY(game.open(QIODevice::WriteOnly));
    game.write("#!/bin/sh\npwd > started-in.txt\nenv > environment.txt\n");
    game.close();

    // when the game is started and ends,
    QProcess process;
    QVERIFY(start_game(process, game_dir.path()));
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);

    // it ran in the game folder with the player's variables, and without the launcher's choice.
    QFile started_in(game_dir.filePath("started-in.txt"));
    QFile environment(game_dir.filePath("environment.txt"));
    QVERIFY(started_in.open(QIODevice::ReadOnly) && environment.open(QIODevice::ReadOnly));
    QCOMPARE(QDir(QString::fromUtf8(started_in.readAll().trimmed())).canonicalPath(),
             QDir(game_dir.path()).canonicalPath());
    const QList<QByteArray> variables = environment.readAll().split('\n');
    QVERIFY(variables.contains("WT_PLAYER_SETTING=kept"));
    QVERIFY(!variables.contains("QT_NO_GLIB=1"));
    QCOMPARE(qgetenv("QT_NO_GLIB"), QByteArray("1"));
}

QTEST_GUILESS_MAIN(GameStartTest)
#include "tst_game_start.moc"
