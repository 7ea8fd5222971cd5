// Starting the game: a game that prints a lot must not make the launcher hold its output.

#include "process_memory.h"
#include "window/game_start.h"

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
    QVERIFY(start_game(game, folder.path()));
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

QTEST_GUILESS_MAIN(GameStartTest)
#include "tst_game_start.moc"
