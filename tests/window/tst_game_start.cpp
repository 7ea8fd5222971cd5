// Starting the game: a game that prints a lot must not make the launcher hold its output, and
// the game runs in its folder with the player's environment, not the launcher's own choice of
// event dispatcher.

#include "process_memory.h"
#include "updater/event_dispatcher.h"
#include "window/game_start.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr qint64 MiB = 1024 * 1024;

} // namespace

class GameStartTest : public QObject {
    Q_OBJECT

private slots:
    void output_of_a_chatty_game_is_not_kept();
    void game_runs_in_its_folder_without_the_launchers_dispatcher_choice();
};

void GameStartTest::output_of_a_chatty_game_is_not_kept()
{
    // Given a stand-in game that prints 48 MiB on each output channel and then notes that every
    // write went through (set -e: a refused write ends it early)...
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile script(game_executable(folder.path()));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write("#!/bin/sh\nset -e\n"
                 "head -c 50331648 /dev/zero\n"
                 "head -c 50331648 /dev/zero >&2\n"
                 "echo done > finished.txt\n");
    script.close();
    const qint64 resident_before = process_memory::resident_bytes();
    QVERIFY(resident_before > 0);

    // ...when the launcher starts it and waits for it as it does after an update...
    QProcess game;
    QCOMPARE(start_game(game, folder.path()).outcome, GameStart::Outcome::Started);
    QVERIFY(game.waitForFinished(-1));

    // ...the game ran to its end, and none of its output stayed in the launcher.
    QCOMPARE(game.exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.exitCode(), 0);
    QFile finished(folder.filePath("finished.txt"));
    QVERIFY(finished.open(QIODevice::ReadOnly));
    QCOMPARE(finished.readAll(), QByteArray("done\n"));
    QCOMPARE(game.bytesAvailable(), qint64(0));
    QCOMPARE(game.readAllStandardOutput().size(), 0);
    QCOMPARE(game.readAllStandardError().size(), 0);
    const qint64 growth = process_memory::resident_bytes() - resident_before;
    QVERIFY2(growth < 16 * MiB,
             qPrintable(QString("the launcher grew by %1 MiB").arg(growth / MiB)));
}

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
    QCOMPARE(start_game(process, game_dir.path()).outcome, GameStart::Outcome::Started);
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
