// The single-instance guard: where its files live, what no other user can do to it, which
// leftovers it takes over, and that its files go however the launcher's process ends.

#include "app/single_instance.h"
#include "core/game_folder.h"
#include "native/native_lock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A user id that owns nothing here, for what another local account could do.
constexpr int OTHER_USER = 65534;

// A launcher's guard in a process of its own (tests/app/instance_probe_main.cpp).
class Probe {
public:
    explicit Probe(const QStringList &arguments, const QStringList &setpriv = QStringList())
    {
        // Starting does not wait for the process; a failed start shows as an empty line(). As
        // another user the command becomes setpriv --reuid 65534 --regid 65534 --clear-groups --
        // followed by the probe and its arguments, where -- ends setpriv's own options.
        if (setpriv.isEmpty())
            process.start(WT_INSTANCE_PROBE, arguments);
        else
            process.start("setpriv", setpriv + QStringList{"--", WT_INSTANCE_PROBE} + arguments);
    }
    ~Probe()
    {
        // A failed check returns from its test at once, so the probe may still be running here;
        // killing it keeps it from holding a guard during the next test.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // The next line it prints, or an empty string after `timeout_ms`.
    QString line(int timeout_ms = 10000)
    {
        // Waits in slices of 100 ms to look at the clock and the process's state in between. A
        // process that has ended stops the wait, yet lines it printed before remain readable.
        QElapsedTimer clock;
        clock.start();
        while (!process.canReadLine() && clock.elapsed() < timeout_ms &&
               process.state() != QProcess::NotRunning)
            process.waitForReadyRead(100);
        return QString::fromUtf8(process.readLine()).trimmed();
    }
    // The probe cuts its input at newlines. write only queues the bytes; the wait in line() or
    // waitForFinished sends them.
    void tell(const QByteArray &line) { process.write(line + "\n"); }
    QProcess process;
};

bool can_switch_users(QString &why)
{
    if (::geteuid() != 0) {
        why = "needs root to run a process as another user with setpriv --reuid";
        return false;
    }
    if (QStandardPaths::findExecutable("setpriv").isEmpty()) {
        why = "needs setpriv (util-linux) to run a process as another user";
        return false;
    }
    return true;
}

QStringList as_other_user()
{
    // setpriv insists on a choice about supplementary groups when it changes the group id;
    // clearing them keeps root's groups from opening files to the other user.
    return {"--reuid", QString::number(OTHER_USER), "--regid", QString::number(OTHER_USER),
            "--clear-groups"};
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void files_lie_in_the_users_runtime_folder();
    void another_user_can_neither_block_nor_answer();
    void a_lock_that_holds_no_launcher_is_taken_over_data();
    void a_lock_that_holds_no_launcher_is_taken_over();
    void an_unreadable_lock_of_the_user_is_taken_over();
    void what_is_no_plain_file_is_removed_not_followed_data();
    void what_is_no_plain_file_is_removed_not_followed();
    void a_launcher_that_never_answers_is_reported();
    void a_second_start_while_the_game_runs_is_told_so();
    void files_go_however_the_process_ends_data();
    void files_go_however_the_process_ends();

private:
    QString folder() const { return private_instance_folder(data->path()); }
    QString key() const { return single_instance_key(game_folder::below(data->path())); }

    std::unique_ptr<QTemporaryDir> data;
};

void SingleInstanceTest::init()
{
    data = std::make_unique<QTemporaryDir>();
    QVERIFY(data->isValid());
}

void SingleInstanceTest::cleanup()
{
    // The guard's files lie in the runtime folder, outside the temporary data folder, so they do
    // not go with it. They are listed while `data` still exists, because folder() and key() read
    // it. On Unix QDir::System is what makes the listing include sockets.
    for (const QString &name :
         QDir(folder()).entryList({key() + "*"}, QDir::AllEntries | QDir::System))
        QFile::remove(folder() + "/" + name);
    data.reset();
}

void SingleInstanceTest::files_lie_in_the_users_runtime_folder()
{
    // The tests' runtime folder stands for the user's (/run/user/<uid>).
    const QString runtime = QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).canonicalPath();
    QCOMPARE(QDir(folder()).canonicalPath(), runtime);
    SingleInstance instance(folder(), key());
    QCOMPARE(instance.claim(), SingleInstance::Claim::First);
    QCOMPARE(QFileInfo(instance.lock_file_path()).canonicalPath(), runtime);
    QCOMPARE(QFileInfo(instance.server_name()).canonicalPath(), runtime);
    QVERIFY(QFileInfo(instance.server_name()).exists());

    // Without a runtime folder, the user's own data folder, never the shared temporary one.
    qunsetenv("XDG_RUNTIME_DIR");
    const QString fallback = private_instance_folder(data->path());
    // Restored before the comparison, since a failing QCOMPARE returns at once and would leave
    // later tests without the variable.
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    QCOMPARE(fallback, data->path());
}

void SingleInstanceTest::another_user_can_neither_block_nor_answer()
{
    QString why;
    if (!can_switch_users(why))
        QSKIP(qPrintable(why));
    // Given another user who leaves files under the guard's names, in the shared temporary
    // folder and in this user's runtime folder, and listens on its socket names,
    const QString shared = QDir::tempPath() + "/" + key();
    const QString own = folder() + "/" + key();
    Probe squatter({"squat", "--file", shared + ".lock", own + ".lock", "--listen", shared, own},
                   as_other_user());
    QStringList said;
    // Reading up to "ready" makes sure the attempts are over before the guard is claimed. An empty
    // line, from a timeout or an early end, stops the loop too, and the checks below then print
    // what was said so far.
    for (QString line = squatter.line(); !line.isEmpty() && line != "ready"; line = squatter.line())
        said << line;
    const auto remove_shared = qScopeGuard([&] {
        QFile::remove(shared + ".lock");
        QFile::remove(shared);
    });
    QVERIFY2(said.contains("refused " + own + ".lock"), qPrintable(said.join('\n')));
    QVERIFY2(said.contains("not listening " + own), qPrintable(said.join('\n')));

    // a start takes the guard at once,
    QElapsedTimer clock;
    clock.start();
    SingleInstance first(folder(), key());
    QCOMPARE(first.claim(), SingleInstance::Claim::First);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));

    // and a second start reaches the first, never the other user.
    QSignalSpy activations(&first, &SingleInstance::activation_requested);
    SingleInstance second(folder(), key());
    QCOMPARE(second.claim(), SingleInstance::Claim::Activated);
    QTRY_COMPARE(activations.count(), 1);
    // Gives a late connection time to be reported. Since the output was read through "ready",
    // anything left would be such a line.
    QTest::qWait(200);
    QCOMPARE(squatter.process.readAll(), QByteArray());
}

void SingleInstanceTest::a_lock_that_holds_no_launcher_is_taken_over_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty: a crash between creating and writing it") << QByteArray();
    QTest::newRow("not a lock's content") << QByteArray("\x01\x02 garbage \xff");
    QTest::newRow("a launcher that has ended")
        << QByteArray("999999999\nWTLauncher\n") + QSysInfo::machineHostName().toUtf8() + "\n";
    // What a launcher killed with its session leaves where process numbers come back at once
    // (Wine hands every launcher the same one), and Windows spells the machine's name in
    // capitals where Qt gives it in small letters.
    const QByteArray own = QByteArray::number(QCoreApplication::applicationPid());
    const QString host = QSysInfo::machineHostName();
    QString other_case = host;
    for (QChar &c : other_case)
        c = c.isUpper() ? c.toLower() : c.toUpper();
    QTest::newRow("this process's own number, the host name in other letters")
        << own + "\nWTLauncher\n" + other_case.toUtf8() + "\n";
    QTest::newRow("this process's own number, the same host name")
        << own + "\nWTLauncher\n" + host.toUtf8() + "\n";
}

void SingleInstanceTest::a_lock_that_holds_no_launcher_is_taken_over()
{
    QFETCH(QByteArray, content);
    SingleInstance instance(folder(), key());
    QFile leftover(instance.lock_file_path());
    QVERIFY(leftover.open(QIODevice::WriteOnly));
    leftover.write(content);
    leftover.close();

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(instance.claim(), SingleInstance::Claim::First);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
    // It is a lock again, which the next start respects.
    SingleInstance second(folder(), key());
    QCOMPARE(second.claim(), SingleInstance::Claim::Activated);
}

void SingleInstanceTest::an_unreadable_lock_of_the_user_is_taken_over()
{
    QString why;
    if (!can_switch_users(why))
        QSKIP(qPrintable(why)); // root reads every file: only another user sees it unreadable
    // Given a user whose runtime folder holds a lock file they cannot read,
    QTemporaryDir home;
    const QString runtime = home.filePath("run"), user_data = home.filePath("data");
    QVERIFY(QDir().mkpath(runtime) && QDir().mkpath(user_data));
    QVERIFY(::chmod(QFile::encodeName(home.path()), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(runtime), 0700) == 0);
    const QString lock =
        runtime + "/" + single_instance_key(game_folder::below(user_data)) + ".lock";
    QFile(lock).open(QIODevice::WriteOnly);
    QVERIFY(::chmod(QFile::encodeName(lock), 0) == 0);
    for (const QString &path : {runtime, user_data, lock})
        QVERIFY(::chown(QFile::encodeName(path), OTHER_USER, OTHER_USER) == 0);

    // their launcher starts.
    qputenv("XDG_RUNTIME_DIR_SAVED", qgetenv("XDG_RUNTIME_DIR"));
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    Probe launcher({"claim", user_data}, as_other_user());
    qputenv("XDG_RUNTIME_DIR", qgetenv("XDG_RUNTIME_DIR_SAVED"));
    QCOMPARE(launcher.line(), QString("first"));
}

enum class Leftover { Folder, Fifo, LinkToDevice, LinkToFile, DanglingLink };
enum class Place { Lock, Socket, GameMark };

Q_DECLARE_METATYPE(Leftover)
Q_DECLARE_METATYPE(Place)

void SingleInstanceTest::what_is_no_plain_file_is_removed_not_followed_data()
{
    QTest::addColumn<Place>("place");
    QTest::addColumn<Leftover>("leftover");
    const struct {
        const char *name;
        Place place;
    } places[] = {{"lock", Place::Lock}, {"socket", Place::Socket}, {"game mark", Place::GameMark}};
    const struct {
        const char *name;
        Leftover leftover;
    } leftovers[] = {{"a folder with a file in it", Leftover::Folder},
                     {"a FIFO", Leftover::Fifo},
                     {"a link to a device", Leftover::LinkToDevice},
                     {"a link to a file outside", Leftover::LinkToFile},
                     {"a link that leads nowhere", Leftover::DanglingLink}};
    for (const auto &place : places) {
        for (const auto &leftover : leftovers)
            QTest::addRow("%s: %s", place.name, leftover.name) << place.place << leftover.leftover;
    }
}

void SingleInstanceTest::what_is_no_plain_file_is_removed_not_followed()
{
    QFETCH(Place, place);
    QFETCH(Leftover, leftover);
    // Given something that no launcher makes in the place of one of the guard's files,
    QDir().mkpath(folder());
    const QString base = folder() + "/" + key();
    const QString path = place == Place::Lock     ? base + ".lock"
                         : place == Place::Socket ? base
                                                  : base + ".game";
    QTemporaryDir outside;
    const QString outside_file = outside.filePath("profile");
    {
        QFile file(outside_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the player's own file\n");
    }
    const QByteArray native = QFile::encodeName(path);
    switch (leftover) {
    case Leftover::Folder:
        QVERIFY(QDir().mkpath(path + "/inner"));
        QVERIFY(QFile::link(outside_file, path + "/inner/link"));
        break;
    case Leftover::Fifo:
        QVERIFY(::mkfifo(native.constData(), 0600) == 0);
        break;
    case Leftover::LinkToDevice:
        // Only read through before the guard was fixed; never written.
        QVERIFY(QFile::link("/dev/zero", path));
        break;
    case Leftover::LinkToFile:
        QVERIFY(QFile::link(outside_file, path));
        break;
    case Leftover::DanglingLink:
        QVERIFY(QFile::link(outside.filePath("nothing"), path));
        break;
    }

    // a launcher starts at once, in its own process so that a wait for ever fails the test,
    QElapsedTimer clock;
    clock.start();
    Probe launcher({"claim", data->path()});
    QCOMPARE(launcher.line(5000), QString("first"));
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
    launcher.tell("game");
    QCOMPARE(launcher.line(), QString("done game"));

    // nothing was written through a link, and its files are its own again: plain ones for the
    // lock and the game's mark, a socket that answers,
    QFile file(outside_file);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("the player's own file\n"));
    QVERIFY(
        outside.isValid() &&
        QDir(outside.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System) ==
            QStringList{"profile"});
    for (const QString &own : {base + ".lock", base + ".game"}) {
        const QFileInfo info(own);
        QVERIFY2(info.isFile() && !info.isSymLink(), qPrintable(own));
    }
    QLocalSocket socket;
    socket.connectToServer(base);
    QVERIFY(socket.waitForConnected(2000));
    socket.disconnectFromServer();
    // and a second start is told that the game runs.
    SingleInstance second(folder(), key());
    QCOMPARE(second.claim(), SingleInstance::Claim::GameRunning);
}

void SingleInstanceTest::a_launcher_that_never_answers_is_reported()
{
    // A launcher in another session holds the lock, but its socket is out of this one's reach.
    QDir().mkpath(folder());
    native_lock::LockFile other_session;
    QCOMPARE(other_session.acquire((folder() + "/" + key() + ".lock").toStdString()),
             native_lock::Outcome::Held);

    SingleInstance instance(folder(), key());
    QCOMPARE(instance.claim(), SingleInstance::Claim::Unanswered);
}

void SingleInstanceTest::a_second_start_while_the_game_runs_is_told_so()
{
    SingleInstance first(folder(), key());
    QCOMPARE(first.claim(), SingleInstance::Claim::First);
    QSignalSpy activations(&first, &SingleInstance::activation_requested);

    first.set_game_running(true);
    SingleInstance while_playing(folder(), key());
    QCOMPARE(while_playing.claim(), SingleInstance::Claim::GameRunning);

    first.set_game_running(false);
    SingleInstance after_the_game(folder(), key());
    QCOMPARE(after_the_game.claim(), SingleInstance::Claim::Activated);
    // One activation after two claims: the start during the game did not ask the first to come
    // forward.
    QTRY_COMPARE(activations.count(), 1);
}

enum class Ending { Normal, ExitOne, Terminated, Interrupted, HungUp, Released, Killed };

// Registers the enum with Qt's type system, as addColumn and QFETCH need; it has to stand at
// global scope, after the enum.
Q_DECLARE_METATYPE(Ending)

void SingleInstanceTest::files_go_however_the_process_ends_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::newRow("closed normally") << Ending::Normal;
    QTest::newRow("exit(1) after the launcher-update prompt") << Ending::ExitOne;
    QTest::newRow("SIGTERM") << Ending::Terminated;
    QTest::newRow("SIGINT") << Ending::Interrupted;
    QTest::newRow("SIGHUP: the session ends") << Ending::HungUp;
    QTest::newRow("released, the process still finishing an extraction") << Ending::Released;
    // Nothing runs on SIGKILL: the files stay, and the next start takes them over.
    QTest::newRow("SIGKILL") << Ending::Killed;
}

void SingleInstanceTest::files_go_however_the_process_ends()
{
    QFETCH(Ending, ending);
    Probe launcher({"claim", data->path()});
    QCOMPARE(launcher.line(), QString("first"));
    launcher.tell("game");
    QCOMPARE(launcher.line(), QString("done game"));
    // "done game" is printed after set_game_running has returned, so the folder is not listed too
    // early.
    const QStringList files =
        QDir(folder()).entryList({key() + "*"}, QDir::AllEntries | QDir::System);
    QCOMPARE(files.size(), 3); // lock, socket, and the game's mark

    switch (ending) {
    case Ending::Normal:
        launcher.process.closeWriteChannel();
        break;
    case Ending::ExitOne:
        // std::exit does not unwind the stack, so the probe's SingleInstance is not destroyed and
        // its files have to go another way. No answer is awaited, as the process ends before
        // printing one.
        launcher.tell("exit 1");
        break;
    case Ending::Terminated:
        ::kill(launcher.process.processId(), SIGTERM);
        break;
    case Ending::Interrupted:
        ::kill(launcher.process.processId(), SIGINT);
        break;
    case Ending::HungUp:
        ::kill(launcher.process.processId(), SIGHUP);
        break;
    case Ending::Released:
        launcher.tell("release");
        QCOMPARE(launcher.line(), QString("done release"));
        break;
    case Ending::Killed:
        launcher.process.kill();
        break;
    }
    // A released probe still runs, waiting for input; the Probe destructor ends it.
    if (ending != Ending::Released)
        QVERIFY(launcher.process.waitForFinished(10000));

    if (ending != Ending::Killed)
        QCOMPARE(QDir(folder()).entryList({key() + "*"}, QDir::AllEntries | QDir::System),
                 QStringList());
    QElapsedTimer clock;
    clock.start();
    SingleInstance next(folder(), key());
    // After SIGKILL the game's mark is left behind as well, and the outcome must still be First,
    // not GameRunning. After a release the old process is alive during this claim.
    QCOMPARE(next.claim(), SingleInstance::Claim::First);
    QVERIFY2(clock.elapsed() < 1000, qPrintable(QString::number(clock.elapsed())));
}

// Runs with a QCoreApplication: no display is needed, and the waits still have an event loop.
QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"
