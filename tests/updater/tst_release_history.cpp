// The release history in launcher.ini, on real files in the test's own settings folder: what is
// in the file's place decides whether it is read and replaced, and nothing is ever read or
// written through whatever is there instead of a plain file.

#include "core/release_signature.h"
#include "updater/release_history.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// A well-formed key line, as release.pub holds it.
const QByteArray KEY = "lYJ6Yk0vE+2WwZl0tM0Qm8b7Qy3n0gqJ0q8r9Xo0x1M=\n";

enum class InPlace {
    LinkToFileOutside, // a document of the player's own
    LinkToDevice,      // a device node the test makes itself, never a system one
    DanglingLink,
    Fifo,
    Folder,
    Device,
    Garbage, // a plain file that is not a history
};

QByteArray read_all(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_all(const QString &path, const QByteArray &text)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), qint64(text.size()));
}

// The same kind of thing, still where it was, untouched.
struct Snapshot {
    mode_t type = 0;
    QString link_target;
    QByteArray content; // of a plain file, or of what a link leads to when that is one
};

Snapshot snapshot(const QString &path)
{
    Snapshot shot;
    struct stat info;
    if (lstat(QFile::encodeName(path).constData(), &info) != 0)
        return shot;
    shot.type = info.st_mode & S_IFMT;
    shot.link_target = QFileInfo(path).symLinkTarget();
    if (S_ISREG(info.st_mode) || (S_ISLNK(info.st_mode) && QFileInfo(shot.link_target).isFile()))
        shot.content = read_all(path);
    return shot;
}

bool operator==(const Snapshot &a, const Snapshot &b)
{
    return a.type == b.type && a.link_target == b.link_target && a.content == b.content;
}

} // namespace

Q_DECLARE_METATYPE(InPlace)

class ReleaseHistoryTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void leftover_in_its_place_is_refused_and_left_alone_data();
    void leftover_in_its_place_is_refused_and_left_alone();
    void history_replaces_itself_and_keeps_other_keys();
    void time_kept_before_numbers_is_read_once_as_the_floor_data();
    void time_kept_before_numbers_is_read_once_as_the_floor();
    void key_names_one_history_with_or_without_white_space_data();
    void key_names_one_history_with_or_without_white_space();

private:
    QString settings_folder() const { return QFileInfo(release_history::file_path()).path(); }
    QTemporaryDir outside;
};

void ReleaseHistoryTest::init()
{
    QDir(settings_folder()).removeRecursively();
    QVERIFY(QDir().mkpath(settings_folder()));
}

void ReleaseHistoryTest::leftover_in_its_place_is_refused_and_left_alone_data()
{
    QTest::addColumn<InPlace>("in_place");
    QTest::newRow("link to a file outside") << InPlace::LinkToFileOutside;
    QTest::newRow("link to a device node") << InPlace::LinkToDevice;
    QTest::newRow("dangling link") << InPlace::DanglingLink;
    QTest::newRow("FIFO") << InPlace::Fifo;
    QTest::newRow("folder") << InPlace::Folder;
    QTest::newRow("device node") << InPlace::Device;
    QTest::newRow("text that is no history") << InPlace::Garbage;
}

void ReleaseHistoryTest::leftover_in_its_place_is_refused_and_left_alone()
{
    QFETCH(InPlace, in_place);
    const QString history = release_history::file_path();
    const QByteArray path = QFile::encodeName(history);
    const QString document = outside.filePath("profile");
    write_all(document, "export PATH=$HOME/bin:$PATH\n");
    // A node of /dev/zero's numbers, but the test's own: should the launcher replace what the
    // link leads to, it replaces this one and not the machine's.
    const QString own_device = outside.filePath("zero");
    QFile::remove(own_device);
    if (in_place == InPlace::LinkToDevice || in_place == InPlace::Device) {
        const QByteArray node =
            QFile::encodeName(in_place == InPlace::Device ? history : own_device);
        if (mknod(node.constData(), S_IFCHR | 0666, makedev(1, 5)) != 0)
            QSKIP(qPrintable(QStringLiteral("cannot make a device node here (%1): only root "
                                            "outside a user namespace may")
                                 .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    }

    switch (in_place) {
    case InPlace::LinkToFileOutside:
        QVERIFY(QFile::link(document, history));
        break;
    case InPlace::LinkToDevice:
        QVERIFY(QFile::link(own_device, history));
        break;
    case InPlace::DanglingLink:
        QVERIFY(QFile::link(outside.filePath("nothing-here"), history));
        break;
    case InPlace::Fifo:
        QCOMPARE(mkfifo(path.constData(), 0600), 0);
        break;
    case InPlace::Folder:
        QVERIFY(QDir().mkpath(history));
        break;
    case InPlace::Device:
        break;
    case InPlace::Garbage:
        write_all(history, "\x89PNG\r\n\x1a\n not a history\n");
        break;
    }
    const Snapshot before = snapshot(history);
    const QByteArray document_before = read_all(document);
    const QStringList entries_before =
        QDir(settings_folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);

    // Read (a FIFO must not block here) and written, again and again: it is refused every time,
    // never taken for an empty history,
    for (int attempt = 0; attempt < 2; ++attempt) {
        QVERIFY(!release_history::read(KEY).readable);
        QVERIFY(!release_history::record(KEY, 4));
    }
    // and it stays as it was, with nothing written where it leads or beside it.
    QVERIFY(snapshot(history) == before);
    QCOMPARE(read_all(document), document_before);
    if (in_place == InPlace::LinkToDevice) {
        struct stat node;
        QCOMPARE(lstat(QFile::encodeName(own_device).constData(), &node), 0);
        QVERIFY(S_ISCHR(node.st_mode));
    }
    QCOMPARE(
        QDir(settings_folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
        entries_before);
}

void ReleaseHistoryTest::history_replaces_itself_and_keeps_other_keys()
{
    // Given a history with another key's entry in it, as a launcher for a rotated key keeps,
    const QByteArray other_key = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n";
    QVERIFY(release_history::record(other_key, 41));
    const QString history = release_history::file_path();
    struct stat first;
    QCOMPARE(lstat(QFile::encodeName(history).constData(), &first), 0);

    // recording this key's release writes a new file in the old one's place,
    QVERIFY(release_history::record(KEY, 3));
    struct stat second;
    QCOMPARE(lstat(QFile::encodeName(history).constData(), &second), 0);
    QVERIFY(S_ISREG(second.st_mode));
    QVERIFY(first.st_ino != second.st_ino);
    // which holds both keys' releases, and nothing else is left in the folder.
    QCOMPARE(release_history::read(KEY).newest_release, qint64(3));
    QCOMPARE(release_history::read(other_key).newest_release, qint64(41));
    QCOMPARE(QDir(settings_folder())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden),
             QStringList{"launcher.ini"});
    QVERIFY(release_history::record(KEY, 4));
    QCOMPARE(release_history::read(KEY).newest_release, qint64(4));
    QCOMPARE(release_history::read(other_key).newest_release, qint64(41));
}

void ReleaseHistoryTest::time_kept_before_numbers_is_read_once_as_the_floor_data()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString section = "release-key-" + release_signature::fingerprint(KEY);
    QTest::addColumn<QByteArray>("old_history");
    QTest::addColumn<QDateTime>("floor");

    QTest::newRow("this key's time")
        << ("[" + section.toLatin1() + "]\nnewest-accepted-published=2026-12-16T02:15:03.174Z\n")
        << QDateTime(QDate(2026, 12, 16), QTime(2, 15, 3, 174), Qt::UTC);
    QTest::newRow("the time once kept for every key")
        << QByteArray("[releases]\nnewest-accepted-published=2026-11-01T00:00:00.000Z\n")
        << QDateTime(QDate(2026, 11, 1), QTime(0, 0), Qt::UTC);
    // A hand-edited (or far-future) time holds releases back a day at most, not for ever.
    const QDateTime far = now.addYears(5);
    QTest::newRow("a time years ahead")
        << ("[" + section.toLatin1() +
            "]\nnewest-accepted-published=" + far.toString(Qt::ISODateWithMs).toLatin1() + "\n")
        << now.addSecs(release_history::FUTURE_BOUND_SECONDS);
}

void ReleaseHistoryTest::time_kept_before_numbers_is_read_once_as_the_floor()
{
    QFETCH(QByteArray, old_history);
    QFETCH(QDateTime, floor);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    write_all(release_history::file_path(), old_history);

    const release_acceptance::History read = release_history::read(KEY, now);
    QVERIFY(read.readable);
    QCOMPARE(read.newest_release, qint64(0));
    QVERIFY2(qAbs(read.floor_published.msecsTo(floor)) < 5000,
             qPrintable(read.floor_published.toString(Qt::ISODateWithMs)));

    // Once a numbered release is recorded the number alone counts.
    QVERIFY(release_history::record(KEY, 1));
    const release_acceptance::History after = release_history::read(KEY, now);
    QCOMPARE(after.newest_release, qint64(1));
    QVERIFY(!after.floor_published.isValid());
}

void ReleaseHistoryTest::key_names_one_history_with_or_without_white_space_data()
{
    QTest::addColumn<QByteArray>("recorded_with");
    QTest::addColumn<QByteArray>("read_with");
    const QByteArray bare = KEY.trimmed();
    QTest::newRow("release.pub's line, then the key built in") << KEY << bare;
    QTest::newRow("the key built in, then release.pub's line") << bare << KEY;
    QTest::newRow("blanks and CR LF around it") << QByteArray(" " + bare + " \r\n") << bare;
}

void ReleaseHistoryTest::key_names_one_history_with_or_without_white_space()
{
    QFETCH(QByteArray, recorded_with);
    QFETCH(QByteArray, read_with);
    // What `wt-publish fingerprint` prints and the build checks: the SHA-256 of the bare key text.
    const QString expected = QString::fromLatin1(
        QCryptographicHash::hash(KEY.trimmed(), QCryptographicHash::Sha256).toHex().left(16));
    QCOMPARE(release_signature::fingerprint(recorded_with), expected);
    QCOMPARE(release_signature::fingerprint(read_with), expected);

    QVERIFY(release_history::record(recorded_with, 9));
    QCOMPARE(release_history::read(read_with).newest_release, qint64(9));
    QVERIFY(read_all(release_history::file_path())
                .contains("[release-key-" + expected.toLatin1() + "]"));
}

QTEST_GUILESS_MAIN(ReleaseHistoryTest)
#include "tst_release_history.moc"
