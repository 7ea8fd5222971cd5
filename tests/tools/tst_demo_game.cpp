// The demo game's record of how it was started, which the launcher's end-to-end checks read.

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class DemoGameTest : public QObject {
    Q_OBJECT

private slots:
    void records_working_directory_and_arguments_then_times_out();
};

// The game is expected to write its working directory and then its arguments, one per line, and to
// quit by itself after the 300 ms set below; the 30 s wait just bounds a hang.
void DemoGameTest::records_working_directory_and_arguments_then_times_out()
{
    QTemporaryDir game_dir;
    QProcess game;
    game.setWorkingDirectory(game_dir.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("WT_DEMO_GAME_TIMEOUT_MS", "300");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    game.setProcessEnvironment(environment);
    // One argument holds a space and one is non-ASCII, to show that both arrive unsplit and
    // undamaged.
    game.start(WT_DEMO_GAME_EXE, {"--server", "two words", "Grüße"});

    QVERIFY(game.waitForFinished(30000));
    QCOMPARE(game.exitStatus(), QProcess::NormalExit);
    QCOMPARE(game.exitCode(), 0);

    QFile record(game_dir.filePath("demo-game-run.txt"));
    QVERIFY(record.open(QIODevice::ReadOnly));
    // canonicalPath() resolves symbolic links in the temporary path, since the working directory
    // is recorded in its resolved form.
    const QString expected =
        QDir(game_dir.path()).canonicalPath() + "\n--server\ntwo words\nGrüße\n";
    QCOMPARE(QString::fromUtf8(record.readAll()), expected);
}

QTEST_GUILESS_MAIN(DemoGameTest)
#include "tst_demo_game.moc"
