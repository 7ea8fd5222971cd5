// wt-publish as a studio runs it: the content tree it writes, republishing, refused input and
// the --check read-back.

#include "bz2_fixtures.h"
#include "core/constants.h"
#include "publish_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace publish_fixture;

namespace {

// A missing or malformed manifest gives an empty object rather than an error, so a test notices it
// at the first value it looks up.
QJsonObject read_manifest(const QString &output_dir)
{
    return QJsonDocument::fromJson(read_file(output_dir + "/manifest.json")).object();
}

// Replaces the manifest alone. A manifest.json.sig beside it stays as it was and no longer fits,
// so a test that wants a valid signature has to sign the new bytes afterwards.
void write_manifest(const QString &output_dir, const QJsonObject &manifest)
{
    write_file(output_dir + "/manifest.json", QJsonDocument(manifest).toJson());
}

// Gives paths relative to output_dir, such as "data/maps/harbour.map.bz2". QDirIterator promises
// no order, so the list is sorted to make two trees comparable.
QStringList archives_in(const QString &output_dir)
{
    QStringList archives;
    QDirIterator it(output_dir, {"*.bz2"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        archives << QDir(output_dir).relativeFilePath(it.next());
    archives.sort();
    return archives;
}

// QFileInfo gives 0 for a file that does not exist, so a missing file lowers a sum instead of
// failing here.
qint64 size_of(const QString &path)
{
    return QFileInfo(path).size();
}

// The line --check prints for a tree without problems.
QString check_ok_line(const QString &output_dir, int files, const QString &signature)
{
    // Adds up what lies on disk, archives alone: the manifest, its signature and the release
    // counter do not count.
    qint64 bytes = 0;
    for (const QString &archive : archives_in(output_dir))
        bytes += size_of(output_dir + "/" + archive);
    // MB here means 1024 * 1024 bytes with one decimal, so 1258291 bytes print as "1.2". The last
    // arg() fills %3 and %4 in one pass, so text in `signature` is never taken for a marker.
    return QString("OK: %1 files, %2 bytes (%3 MB) of archives, %4\n")
        .arg(files)
        .arg(bytes)
        .arg(QString::number(bytes / (1024.0 * 1024.0), 'f', 1), signature);
}

// Maps each archive to its device and inode. Two equal maps mean that no archive was added, lost
// or replaced by a rename between the two calls; comparing contents could not show that, as a
// rewritten archive may hold the same bytes.
QMap<QString, QByteArray> identities(const QString &output_dir)
{
    QMap<QString, QByteArray> result;
    for (const QString &archive : archives_in(output_dir))
        result.insert(archive, file_identity(output_dir + "/" + archive));
    return result;
}

// Ways to spoil a game folder; each is something the launcher would skip or mishandle.
enum class BadInput {
    // For each kind, spoil() makes the entry and refuses_input_the_launcher_would_mishandle_data()
    // holds the name that the refusal must give. A new kind needs both.
    Backslash,
    NotUtf8,
    SymbolicLink,
    NamedPipe,
    // Two names that Linux keeps apart and Windows takes for one.
    CaseTwin,
    // A game file that already has the name the archive of another one would get:
    // "config/settings.ini" is published as "config/settings.ini.bz2".
    ArchiveNameTaken,
    PartialNameTaken,
    WindowsForbiddenCharacter,
    WindowsDeviceName,
    LockName,
    // Here the reserved name belongs to a folder and the file below it has a harmless one.
    BelowLockName,
    PartialName,
    NameTooLong,
};

// Qt cannot remove a name it cannot decode, so such a file is removed by its bytes.
struct RemoveByBytes {
    // Stays empty for the kinds whose names Qt can decode, and the destructor then does nothing.
    QByteArray path;
    ~RemoveByBytes()
    {
        if (!path.isEmpty())
            ::unlink(path.constData());
    }
};

// Adds one bad entry to an otherwise sound game folder. The QVERIFY and QCOMPARE in here return
// from this function only: they mark the test as failed, but the caller runs on.
void spoil(const QString &game, BadInput kind, RemoveByBytes &leftover)
{
    // The POSIX calls below take bytes, so the path is encoded once the way Qt encodes file names.
    const QByteArray root = QFile::encodeName(game);
    switch (kind) {
    case BadInput::Backslash:
        // On Linux a backslash is an ordinary character, so this makes one file called
        // "maps\town.map" directly in "data".
        write_file(game + "/data/maps\\town.map", "x");
        break;
    case BadInput::NotUtf8: {
        // The byte 0xFF occurs nowhere in valid UTF-8. The path is noted before the file is made,
        // so the destructor finds it whatever happens next.
        leftover.path = root + "/data/bad\xff.dat";
        const int fd = ::open(leftover.path.constData(), O_CREAT | O_WRONLY, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        break;
    }
    case BadInput::SymbolicLink:
        // The target is relative to the link's own folder and names the existing harbour.map, so
        // the link is refused for being a link and not for dangling.
        QCOMPARE(::symlink("harbour.map", root + "/data/maps/alias.map"), 0);
        break;
    case BadInput::NamedPipe:
        // Opening a pipe for reading blocks until a writer comes. A publisher that tried to read
        // it would hang until run_tool_with_clock() kills it, so it has to be refused by its type.
        QCOMPARE(::mkfifo(root + "/config/pipe", 0644), 0);
        break;
    case BadInput::CaseTwin:
        // Needs a case-sensitive file system, where "Config" becomes a second folder beside
        // "config".
        write_file(game + "/Config/Settings.ini", "other");
        break;
    case BadInput::ArchiveNameTaken:
        write_file(game + "/config/settings.ini.bz2", "x");
        break;
    case BadInput::PartialNameTaken:
        write_file(game + "/config/settings.ini.wt-partial", "x");
        break;
    case BadInput::WindowsForbiddenCharacter:
        write_file(game + "/data/what?.txt", "x");
        break;
    case BadInput::WindowsDeviceName:
        // Windows reserves AUX in any case and with any extension, so "Aux.dat" tests both at
        // once.
        write_file(game + "/data/Aux.dat", "x");
        break;
    case BadInput::LockName:
        // Written with capitals, while the row below uses small letters: the lock's name has to be
        // recognised in either form.
        write_file(game + "/WT-Launcher-Update.lock", "x");
        break;
    case BadInput::BelowLockName:
        write_file(game + "/wt-launcher-update.lock/x.dat", "x");
        break;
    case BadInput::PartialName:
        write_file(game + "/data/loose.wt-partial", "x");
        break;
    case BadInput::NameTooLong:
        // With ".bz2" added, the name comes to 252 + 4 = 256 bytes, one more than the 255 that
        // common Linux file systems allow.
        write_file(game + "/data/" + QString(252, 'n'), "x");
        break;
    }
}

} // namespace

// Lets QTest::addColumn() and QFETCH carry the enum in a QVariant. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(BadInput)

class PublishTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs these slots in the order of declaration. One that ends in _data is not a test
    // but fills the table for the slot of the same name without the suffix, which then runs once
    // per row. The class has no fields, so no state passes from one test to the next.
    void writes_manifest_and_one_stream_archive_per_file();
    void republishing_rewrites_only_what_changed();
    void prune_removes_archives_no_longer_listed();
    void summary_says_what_changed_and_what_to_upload();
    void refuses_input_the_launcher_would_mishandle_data();
    void refuses_input_the_launcher_would_mishandle();
    void refuses_output_inside_the_game_folder();
    void check_reports_what_the_launcher_would_trip_over_data();
    void check_reports_what_the_launcher_would_trip_over();
    void keygen_keeps_the_secret_key_to_its_owner();
    void signed_publish_signs_the_manifest_it_writes();
    void signed_check_reports_what_a_key_pinning_launcher_refuses_data();
    void signed_check_reports_what_a_key_pinning_launcher_refuses();
    void signed_publish_needs_a_time_reference_or_the_flag_data();
    void signed_publish_needs_a_time_reference_or_the_flag();
    void signed_publish_refuses_to_go_back_in_time();
    void signed_releases_count_up_and_never_start_again();
    void unsigned_publish_never_leaves_a_signature_of_another_manifest();
    void options_that_mean_nothing_are_refused_data();
    void options_that_mean_nothing_are_refused();
    void version_and_help_all_answer();
};

// Publishes the sample folder once and holds each manifest entry and each decoded archive against
// the content that went in, then publishes it again elsewhere to show that the result is
// repeatable.
void PublishTest::writes_manifest_and_one_stream_archive_per_file()
{
    QTemporaryDir work;
    const QString game = work.filePath("game"), out = work.filePath("content");
    const QMap<QString, QByteArray> files = game_files();
    write_tree(game, files);

    const ToolRun run = publish(game, out);
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.err, QString()); // quiet when stderr is not a terminal

    const QJsonObject manifest = read_manifest(out);
    QCOMPARE(manifest.value("game-version").toString(), QString("1.4.2"));
    QCOMPARE(manifest.value("launcher-version").toString(), LAUNCHER_VERSION);
    const QJsonObject listed = manifest.value("files").toObject();
    // Both lists come sorted, so a file left out and an entry too many both fail here.
    QCOMPARE(listed.keys(), files.keys());
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        const QJsonObject entry = listed.value(it.key()).toObject();
        QCOMPARE(entry.value("hash").toString(), QString(bz2_fixtures::md5_hex(it.value())));
        const int slash = it.key().lastIndexOf('/');
        // "path" is the folder of the file: for "data/maps/harbour.map" the last slash is at 9,
        // which leaves "data/maps". A file at the top has no slash and is listed under ".".
        QCOMPARE(entry.value("path").toString(), slash < 0 ? QString(".") : it.key().left(slash));
        // Compared as a JSON value and not through toInt(), which would turn a missing size into 0
        // and let it pass for empty.dat.
        QCOMPARE(entry.value("size"), QJsonValue(it.value().size()));

        const Decoded decoded = decode_archive(read_file(out + "/" + it.key() + ".bz2"));
        QVERIFY2(decoded.ok, qPrintable(it.key()));
        QVERIFY2(decoded.single_stream, qPrintable(it.key()));
        QCOMPARE(decoded.data, it.value());
    }
    // The loop has found an archive for each file, so an equal count means that there are no
    // others.
    QCOMPARE(archives_in(out).size(), files.size());

    // The same input gives the same manifest, byte for byte, also with one worker thread.
    const QString again = work.filePath("again");
    QCOMPARE(publish(game, again, {"--jobs", "1"}).exit_code, 0);
    // Works for unsigned releases; a signed one carries its time of publishing and differs at each
    // run.
    QCOMPARE(read_file(again + "/manifest.json"), read_file(out + "/manifest.json"));
}

// Takes the identities of the archives before and after each publish to see which ones were
// replaced, and reads contents only where an identity cannot tell.
void PublishTest::republishing_rewrites_only_what_changed()
{
    QTemporaryDir work;
    const QString game = work.filePath("game"), out = work.filePath("content");
    write_tree(game, game_files());
    QCOMPARE(publish(game, out).exit_code, 0);
    const QMap<QString, QByteArray> first = identities(out);

    // Nothing changed: no archive is rewritten.
    QCOMPARE(publish(game, out).exit_code, 0);
    QCOMPARE(identities(out), first);

    // One file changed, and one unchanged file lost its archive on the server.
    const QString changed = "data/text/Grüße/äpfel ünd birnen.txt";
    write_file(game + "/" + changed, "Birnen\n");
    // The manifest still lists this file with the right digest, so a publisher that went by the
    // manifest alone would leave the archive missing.
    QVERIFY(QFile::remove(out + "/config/settings.ini.bz2"));
    QCOMPARE(publish(game, out).exit_code, 0);

    const QMap<QString, QByteArray> second = identities(out);
    QCOMPARE(second.keys(), first.keys());
    // The lost archive is made again; its inode may be the freed one, so only its content tells.
    for (const QString &archive : first.keys()) {
        // A file renamed over the old archive was made while that one still existed, so the two
        // cannot share an inode.
        if (archive == changed + ".bz2")
            QVERIFY2(second.value(archive) != first.value(archive), qPrintable(archive));
        else if (archive != "config/settings.ini.bz2")
            QVERIFY2(second.value(archive) == first.value(archive), qPrintable(archive));
    }
    QCOMPARE(decode_archive(read_file(out + "/" + changed + ".bz2")).data, QByteArray("Birnen\n"));
    QCOMPARE(decode_archive(read_file(out + "/config/settings.ini.bz2")).data,
             game_files().value("config/settings.ini"));
    QCOMPARE(read_manifest(out).value("files").toObject().value(changed).toObject().value("hash"),
             QJsonValue(QString(bz2_fixtures::md5_hex("Birnen\n"))));
    // Unchanged files, whose digest came from reading them again, keep their size too.
    QMap<QString, QByteArray> now = game_files();
    // The expected sizes now mix both cases: this file shrinks from 300 * 18 = 5400 bytes to 7,
    // while the other four keep theirs.
    now[changed] = "Birnen\n";
    const QJsonObject listed = read_manifest(out).value("files").toObject();
    for (auto it = now.constBegin(); it != now.constEnd(); ++it)
        QCOMPARE(listed.value(it.key()).toObject().value("size"), QJsonValue(it.value().size()));
    QCOMPARE(run_tool({"--check", out}).exit_code, 0);
}

// Publishes the same smaller game folder twice, first without and then with --prune, so whatever
// differs in the output folder comes from that option.
void PublishTest::prune_removes_archives_no_longer_listed()
{
    QTemporaryDir work;
    const QString game = work.filePath("game"), out = work.filePath("content");
    write_tree(game, game_files());
    QCOMPARE(publish(game, out).exit_code, 0);
    // It is the only file in "data/maps", so its archive leaves an empty folder behind once it is
    // pruned.
    QVERIFY(QFile::remove(game + "/data/maps/harbour.map"));

    // Without --prune the old archive stays for launchers that still hold the old manifest.
    QCOMPARE(publish(game, out).exit_code, 0);
    QVERIFY(!read_manifest(out).value("files").toObject().contains("data/maps/harbour.map"));
    QVERIFY(QFile::exists(out + "/data/maps/harbour.map.bz2"));

    // The folder the prune empties goes too, and the summary says so, as the server's copy
    // must lose it as well; "data" still holds files and stays.
    const QString json_path = work.filePath("summary.json");
    const ToolRun run = publish(game, out, {"--prune", "--summary-json", json_path});
    QCOMPARE(run.exit_code, 0);
    QVERIFY(!QFile::exists(out + "/data/maps/harbour.map.bz2"));
    QVERIFY(!QFileInfo::exists(out + "/data/maps"));
    // One match over both lines also fixes their order: the archive has to go before its folder
    // can be empty.
    QVERIFY2(run.out.contains("delete from the server: data/maps/harbour.map.bz2\n"
                              "then the folders left empty, in this order: data/maps\n"),
             qPrintable(run.out));
    QCOMPARE(QJsonDocument::fromJson(read_file(json_path))
                 .object()
                 .value("delete-folders")
                 .toVariant()
                 .toStringList(),
             QStringList{"data/maps"});
    // Five sample files less the removed one leave four archives, so nothing else was pruned.
    QCOMPARE(archives_in(out).size(), game_files().size() - 1);
    QCOMPARE(run_tool({"--check", out}).exit_code, 0);
}

void PublishTest::summary_says_what_changed_and_what_to_upload()
{
    // Given a signed first release,
    QTemporaryDir work;
    const QString game = work.filePath("game"), out = work.filePath("content");
    const QString json_path = work.filePath("summary.json");
    write_tree(game, game_files());
    const KeyPair keys = make_key_pair(work.filePath("keys"));
    // Signing asks for a time reference or this flag; the flag keeps the test off the network.
    const QStringList sign{"--sign-key", keys.secret_key, "--unchecked-clock"};
    ToolRun run = publish(game, out, sign);
    QCOMPARE(run.exit_code, 0);
    // The line break in front ties the match to the start of a line, so "15 added" would not pass.
    QVERIFY2(run.out.contains("\n5 added, 0 changed, 0 removed, 0 unchanged\n"),
             qPrintable(run.out));

    // when the second one changes a file, adds one and drops one, published with --prune,
    write_file(game + "/config/settings.ini", "[sound]\nvolume=30\n");
    write_file(game + "/data/new.dat", "new in this release\n");
    QVERIFY(QFile::remove(game + "/data/maps/harbour.map"));
    run = publish(game, out, sign + QStringList{"--prune", "--summary-json", json_path});
    QCOMPARE(run.exit_code, 0);
    QCOMPARE(run.err, QString());

    // it prints each of those files, the count of the rest, and the uploads in their order,
    const QStringList uploads{"config/settings.ini.bz2", "data/new.dat.bz2", "manifest.json.sig",
                              "manifest.json"};
    qint64 upload_bytes = 0;
    for (const QString &file : uploads)
        upload_bytes += size_of(out + "/" + file);
    // Compares the whole output, so an extra line fails too. The text ends in a line break, and
    // split() turns that into the empty last element.
    QCOMPARE(run.out.split('\n'),
             QStringList({"Published game 1.4.2, launcher " + LAUNCHER_VERSION + ", signed",
                          "  added    data/new.dat", "  changed  config/settings.ini",
                          "  removed  data/maps/harbour.map",
                          "1 added, 1 changed, 1 removed, 3 unchanged",
                          QString("Upload 4 files, %1 bytes (%2 MB), in this order: 2 archives, "
                                  "then manifest.json.sig, then manifest.json")
                              .arg(upload_bytes)
                              .arg(QString::number(upload_bytes / (1024.0 * 1024.0), 'f', 1)),
                          "Then, once the manifest is up, delete from the server: "
                          "data/maps/harbour.map.bz2",
                          "then the folders left empty, in this order: data/maps", ""}));

    // and writes the same as JSON, every upload with its size on disk.
    const QJsonObject summary = QJsonDocument::fromJson(read_file(json_path)).object();
    QCOMPARE(summary.value("game-version").toString(), QString("1.4.2"));
    QCOMPARE(summary.value("launcher-version").toString(), LAUNCHER_VERSION);
    QCOMPARE(summary.value("signed"), QJsonValue(true));
    QCOMPARE(summary.value("added").toVariant().toStringList(), QStringList{"data/new.dat"});
    QCOMPARE(summary.value("changed").toVariant().toStringList(),
             QStringList{"config/settings.ini"});
    QCOMPARE(summary.value("removed").toVariant().toStringList(),
             QStringList{"data/maps/harbour.map"});
    QCOMPARE(summary.value("unchanged").toVariant().toStringList(),
             QStringList({"data/text/Grüße/äpfel ünd birnen.txt", "empty.dat", "wobbleton.exe"}));
    QJsonArray expected_uploads;
    for (const QString &file : uploads)
        expected_uploads.append(
            QJsonObject{{"file", file}, {"bytes", double(size_of(out + "/" + file))}});
    // Array equality covers the order as well, which matters as much here as in the printed text.
    QCOMPARE(summary.value("upload").toArray(), expected_uploads);
    QCOMPARE(summary.value("upload-bytes"), QJsonValue(double(upload_bytes)));
    QCOMPARE(summary.value("delete").toVariant().toStringList(),
             QStringList{"data/maps/harbour.map.bz2"});

    // An unchanged file whose archive went missing from the output folder is made again, and
    // must then be uploaded again although it counts as unchanged.
    QVERIFY(QFile::remove(out + "/wobbleton.exe.bz2"));
    run = publish(game, out, sign + QStringList{"--summary-json", json_path});
    QCOMPARE(run.exit_code, 0);
    QVERIFY2(run.out.contains("\n0 added, 0 changed, 0 removed, 5 unchanged\n"),
             qPrintable(run.out));
    QStringList uploaded;
    for (const QJsonValue &upload :
         QJsonDocument::fromJson(read_file(json_path)).object().value("upload").toArray())
        uploaded << upload.toObject().value("file").toString();
    // The signature and the manifest are in the list although no game file changed, because a
    // signed publish dates and numbers its manifest anew.
    QCOMPARE(uploaded, QStringList({"wobbleton.exe.bz2", "manifest.json.sig", "manifest.json"}));
}

// `named` is the entry as the message must spell it, relative to the game folder and with forward
// slashes.
void PublishTest::refuses_input_the_launcher_would_mishandle_data()
{
    QTest::addColumn<BadInput>("kind");
    QTest::addColumn<QString>("named");
    QTest::newRow("backslash in a name") << BadInput::Backslash << "data/maps\\town.map";
    // The byte that does not decode is shown as a percent sign and its hex value, which keeps the
    // message printable.
    QTest::newRow("name that is not UTF-8") << BadInput::NotUtf8 << "data/bad%FF.dat";
    QTest::newRow("symbolic link") << BadInput::SymbolicLink << "data/maps/alias.map";
    QTest::newRow("named pipe") << BadInput::NamedPipe << "config/pipe";
    // When two entries clash, the row expects the ordinary file and not the newcomer. The match is
    // case-sensitive, so a message about "Config/Settings.ini" alone would fail.
    QTest::newRow("same name but for case") << BadInput::CaseTwin << "config/settings.ini";
    QTest::newRow("a file named like another's archive")
        << BadInput::ArchiveNameTaken << "config/settings.ini";
    // The entry at fault is named: the one with the reserved name, the lock's folder itself.
    QTest::newRow("a file named like another's partial file")
        << BadInput::PartialNameTaken << "config/settings.ini.wt-partial";
    QTest::newRow("character Windows forbids")
        << BadInput::WindowsForbiddenCharacter << "data/what?.txt";
    QTest::newRow("Windows device name") << BadInput::WindowsDeviceName << "data/Aux.dat";
    // The launcher's own names, which it skips.
    QTest::newRow("the update lock's name") << BadInput::LockName << "WT-Launcher-Update.lock";
    QTest::newRow("a file below the update lock's name")
        << BadInput::BelowLockName << "wt-launcher-update.lock";
    QTest::newRow("an unfinished file's name") << BadInput::PartialName << "data/loose.wt-partial";
    // One byte past the longest name, whose archive would not fit.
    QTest::newRow("file name of 252 bytes") << BadInput::NameTooLong << "data/" + QString(252, 'n');
}

// Runs the same bad folder against an output folder that holds a release and against one that does
// not exist yet, since a refusal must leave both as they were.
void PublishTest::refuses_input_the_launcher_would_mishandle()
{
    QFETCH(BadInput, kind);
    QFETCH(QString, named);

    // Given a published release, and a game folder that has since gained a bad entry,
    QTemporaryDir work;
    const QString game = work.filePath("game"), out = work.filePath("content");
    write_tree(game, game_files());
    QCOMPARE(publish(game, out).exit_code, 0);
    const QByteArray manifest_before = read_file(out + "/manifest.json");
    const QMap<QString, QByteArray> archives_before = identities(out);
    // Gives the publisher a sound change to write. Without it, untouched archives would prove
    // nothing, as there would have been no reason to rewrite them.
    write_file(game + "/config/settings.ini", "changed, but must not be published");
    // Declared after `work`, so it is destroyed first and the undecodable file is gone when
    // QTemporaryDir removes the folder.
    RemoveByBytes leftover;
    spoil(game, kind, leftover);

    // publishing is refused with a message naming the entry, and nothing is written.
    const ToolRun run = publish(game, out);
    QVERIFY(run.exit_code != 0);
    // The colon ends the name, so "config/settings.ini" is not satisfied by a message about
    // "config/settings.ini.bz2".
    QVERIFY2(run.err.contains(named + ":"), qPrintable(run.err));
    QCOMPARE(read_file(out + "/manifest.json"), manifest_before);
    QCOMPARE(identities(out), archives_before);

    const QString fresh = work.filePath("fresh");
    QVERIFY(publish(game, fresh).exit_code != 0);
    QVERIFY(!QFileInfo::exists(fresh));
}

// Archives written into the game folder would count as game files at the next publish, so the
// nested output folder must be refused before it is made.
void PublishTest::refuses_output_inside_the_game_folder()
{
    QTemporaryDir work;
    const QString game = work.filePath("game");
    write_tree(game, game_files());
    const ToolRun run = publish(game, game + "/content");
    QVERIFY(run.exit_code != 0);
    QVERIFY2(run.err.contains("inside the game folder"), qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(game + "/content"));
}

// One change to a sound, unsigned release. FlippedByte to Missing touch an archive and leave the
// manifest right; the later values touch one manifest entry and leave the archives right.
enum class Damage {
    None,
    FlippedByte,
    CutShort,
    NotBzip2,
    Missing,
    WrongDigest,
    UppercaseDigest,
    WrongPath,
    WrongSize,
    NoSize
};
Q_DECLARE_METATYPE(Damage)

void PublishTest::check_reports_what_the_launcher_would_trip_over_data()
{
    // An empty `report` means that --check must pass. Otherwise it is the start of the one line
    // expected, as the rest may hold values such as digests that the table does not repeat.
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<QString>("report");
    QTest::newRow("intact tree") << Damage::None << QString();
    QTest::newRow("flipped byte inside an archive")
        << Damage::FlippedByte << "data/maps/harbour.map: archive does not decode: corrupt";
    QTest::newRow("archive cut short")
        << Damage::CutShort << "data/maps/harbour.map: archive does not decode: bzip2 stream cut";
    QTest::newRow("error page instead of an archive")
        << Damage::NotBzip2 << "data/maps/harbour.map: archive does not decode: not bzip2";
    QTest::newRow("missing archive")
        << Damage::Missing << "config/settings.ini: archive config/settings.ini.bz2 is missing";
    QTest::newRow("digest of other content")
        << Damage::WrongDigest << "wobbleton.exe: archive decodes to MD5";
    // The launcher compares digests without regard to case, so the check accepts capitals too.
    QTest::newRow("digest in upper case") << Damage::UppercaseDigest << QString();
    QTest::newRow("path that does not name the file's folder")
        << Damage::WrongPath << "data/maps/harbour.map: \"path\" is \"data\" but must be";
    // The real content, "MZ not really a game" and its line break, has 21 bytes; the test lists
    // one less.
    QTest::newRow("size other than the decoded one")
        << Damage::WrongSize << "wobbleton.exe: archive decodes to 21 bytes, the manifest lists 20";
    // Manifests of earlier publishers have no sizes; launchers then go by the digest alone.
    QTest::newRow("no size") << Damage::NoSize << QString();
}

// Spoils a published release in one place and runs --check twice, as text and as JSON, which have
// to agree on the result.
void PublishTest::check_reports_what_the_launcher_would_trip_over()
{
    QFETCH(Damage, damage);
    QFETCH(QString, report);

    QTemporaryDir work;
    const QString game = work.filePath("game"), out = work.filePath("content");
    write_tree(game, game_files());
    QCOMPARE(publish(game, out).exit_code, 0);

    const QString big_archive = out + "/data/maps/harbour.map.bz2";
    QByteArray archive = read_file(big_archive);
    QJsonObject manifest = read_manifest(out);
    QJsonObject files = manifest.value("files").toObject();
    QJsonObject game_exe = files.value("wobbleton.exe").toObject();
    QJsonObject map = files.value("data/maps/harbour.map").toObject();
    switch (damage) {
    case Damage::None:
        break;
    case Damage::FlippedByte:
        // XOR with 0x10 flips one bit, so the byte is certain to differ while the length stays.
        // The middle of this large archive lies well inside its compressed data.
        archive[archive.size() / 2] = static_cast<char>(archive.at(archive.size() / 2) ^ 0x10);
        write_file(big_archive, archive);
        break;
    case Damage::CutShort:
        write_file(big_archive, archive.left(archive.size() / 2));
        break;
    case Damage::NotBzip2:
        write_file(big_archive, bz2_fixtures::not_bzip2());
        break;
    case Damage::Missing:
        QVERIFY(QFile::remove(out + "/config/settings.ini.bz2"));
        break;
    case Damage::WrongDigest:
        // A well-formed digest of other text, so the check gets as far as comparing it with the
        // decoded content.
        game_exe.insert("hash", QString(bz2_fixtures::md5_hex("another game")));
        break;
    case Damage::UppercaseDigest:
        game_exe.insert("hash", game_exe.value("hash").toString().toUpper());
        break;
    case Damage::WrongPath:
        // Names a folder that exists but is the parent of the right one, "data/maps".
        map.insert("path", "data");
        break;
    case Damage::WrongSize:
        game_exe.insert("size", game_exe.value("size").toInt() - 1);
        break;
    case Damage::NoSize:
        game_exe.remove("size");
        break;
    }
    // QJsonObject hands out copies, so the edited entries go back from the inside out: entry into
    // `files`, `files` into the manifest. For the kinds that spoil an archive this writes the same
    // values again.
    files.insert("wobbleton.exe", game_exe);
    files.insert("data/maps/harbour.map", map);
    manifest.insert("files", files);
    write_manifest(out, manifest);

    // A pipeline reading --json learns the same as a person reading the lines.
    const ToolRun run = run_tool({"--check", out});
    const ToolRun json_run = run_tool({"--check", "--json", out});
    const QJsonObject json = QJsonDocument::fromJson(json_run.out.toUtf8()).object();
    const QJsonArray problems = json.value("problems").toArray();
    if (report.isEmpty()) {
        QCOMPARE(run.exit_code, 0);
        QCOMPARE(run.out, check_ok_line(out, 5, "unsigned"));
        QCOMPARE(json_run.exit_code, 0);
        qint64 bytes = 0;
        for (const QString &archive : archives_in(out))
            bytes += size_of(out + "/" + archive);
        // Compares the whole object, so a field that is missing, extra or of another type fails.
        QCOMPARE(json, QJsonObject({{"ok", true},
                                    {"problems", QJsonArray()},
                                    {"files", 5},
                                    {"archive-bytes", double(bytes)},
                                    {"signature", "unsigned"}}));
        return;
    }
    QCOMPARE(run.exit_code, 1);
    const QStringList lines = run.out.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1); // the damaged entry only
    QVERIFY2(lines.first().startsWith(report), qPrintable(run.out));
    QCOMPARE(json_run.exit_code, 1);
    QCOMPARE(json.value("ok"), QJsonValue(false));
    QCOMPARE(problems.size(), 1);
    const QJsonObject problem = problems.first().toObject();
    // Put together as "file: problem", the JSON fields must give the printed line exactly, digests
    // included.
    QCOMPARE(problem.value("file").toString() + ": " + problem.value("problem").toString(),
             lines.first());
    QVERIFY(!json.contains("files")); // no counts that could pass for a sound tree's
}

// Checks the mode and form of the two key files, that the secret never reaches the terminal, and
// that an existing pair is not overwritten.
void PublishTest::keygen_keeps_the_secret_key_to_its_owner()
{
    QTemporaryDir work;
    const QString dir = work.filePath("keys");
    const ToolRun run = run_tool({"keygen", dir});
    QCOMPARE(run.exit_code, 0);

    struct stat secret_stat {};
    QCOMPARE(::stat(QFile::encodeName(dir + "/release.key").constData(), &secret_stat), 0);
    // The mask drops the file type bits of st_mode. What is left has to be read and write for the
    // owner and nothing for group or others.
    QCOMPARE(secret_stat.st_mode & 0777, mode_t(0600));
    const QByteArray secret = read_file(dir + "/release.key");
    const QByteArray public_line = read_file(dir + "/release.pub");
    QCOMPARE(secret.size(), 89); // base64 of 64 bytes and a line break
    // 43 characters and one "=" are the base64 form of 32 bytes.
    QVERIFY(QRegularExpression("^[A-Za-z0-9+/]{43}=\n$").match(QString(public_line)).hasMatch());
    // Trimmed, so the key is also found where it is printed without its line break.
    QVERIFY(!run.out.contains(secret.trimmed()) && !run.err.contains(secret.trimmed()));

    // A second keygen into the same folder fails and leaves the pair as it was.
    QVERIFY(run_tool({"keygen", dir}).exit_code != 0);
    QCOMPARE(read_file(dir + "/release.key"), secret);
    QCOMPARE(read_file(dir + "/release.pub"), public_line);
}

// Signs a release, works out its time, digests and signature independently of the tool's output,
// then signs it again unchanged.
void PublishTest::signed_publish_signs_the_manifest_it_writes()
{
    QTemporaryDir work;
    const QString game = work.filePath("game"), out = work.filePath("content");
    const QMap<QString, QByteArray> files = game_files();
    write_tree(game, files);
    const KeyPair keys = make_key_pair(work.filePath("keys"));

    const QDateTime before = QDateTime::currentDateTimeUtc();
    QCOMPARE(publish(game, out, {"--sign-key", keys.secret_key, "--unchecked-clock"}).exit_code, 0);
    const QJsonObject manifest = read_manifest(out);
    const QDateTime published =
        QDateTime::fromString(manifest.value("published").toString(), Qt::ISODateWithMs);
    // The time must fall between the moments just before and after the run, with one millisecond
    // of slack at the lower end.
    QVERIFY(published >= before.addMSecs(-1) && published <= QDateTime::currentDateTimeUtc());
    const QJsonObject listed = manifest.value("files").toObject();
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        QCOMPARE(listed.value(it.key()).toObject().value("sha256").toString(),
                 QString(QCryptographicHash::hash(it.value(), QCryptographicHash::Sha256).toHex()));
    // Holds only while signing is repeatable: the same key and the same bytes have to give the
    // same signature line.
    QCOMPARE(read_file(out + "/manifest.json.sig"),
             sign_with(keys.secret_key, read_file(out + "/manifest.json")));

    // Republished with nothing changed, every archive is kept, and unchanged files still get
    // their SHA-256 (read from the game file, not taken from the old manifest).
    const QByteArray first_manifest = read_file(out + "/manifest.json");
    QCOMPARE(publish(game, out, {"--sign-key", keys.secret_key, "--unchecked-clock"}).exit_code, 0);
    // Takes in the whole list, so the hash, path, size and SHA-256 of each file are the same as in
    // the first release.
    QCOMPARE(read_manifest(out).value("files"), manifest.value("files"));
    QVERIFY(read_file(out + "/manifest.json") != first_manifest); // a new "published"
    QCOMPARE(run_tool({"--check", "--public-key", keys.public_key, out}).exit_code, 0);
    // Without the key, --check says the signature went unverified rather than calling it fine.
    const ToolRun unverified = run_tool({"--check", out});
    // An unverified signature is reported but is not an error, so the exit code stays 0 and only
    // the text tells the difference.
    QCOMPARE(unverified.exit_code, 0);
    QCOMPARE(unverified.out,
             check_ok_line(out, files.size(), "signed, signature not verified (no --public-key)"));
}

// One way in which a release fails a launcher that holds the public key. Some values spoil the
// files, OtherKey changes only the key used for checking, and Unsigned changes how the release is
// published.
enum class SignedDamage {
    None,
    OtherKey,
    ManifestEdited,
    SignatureMissing,
    Unsigned,
    Sha256Of,
    SignatureCrLf,
    NoRelease,
};

Q_DECLARE_METATYPE(SignedDamage)

void PublishTest::signed_check_reports_what_a_key_pinning_launcher_refuses_data()
{
    // As in the unsigned table, an empty report stands for success. Here the text may occur
    // anywhere in the output, since one damage can lead to further lines.
    QTest::addColumn<SignedDamage>("damage");
    QTest::addColumn<QString>("report");
    QTest::newRow("signed release") << SignedDamage::None << QString();
    QTest::newRow("checked with another key")
        << SignedDamage::OtherKey << "manifest.json.sig: not a signature of manifest.json";
    QTest::newRow("manifest edited after signing")
        << SignedDamage::ManifestEdited << "manifest.json.sig: not a signature of manifest.json";
    QTest::newRow("signature missing")
        << SignedDamage::SignatureMissing << "manifest.json.sig: cannot be read";
    QTest::newRow("unsigned release")
        << SignedDamage::Unsigned << "manifest.json: \"published\" is missing";
    QTest::newRow("archive of other bytes than the signed SHA-256")
        << SignedDamage::Sha256Of << "wobbleton.exe: archive decodes to SHA-256";
    QTest::newRow("signature uploaded with CR LF")
        << SignedDamage::SignatureCrLf << "manifest.json.sig: ends its line with CR LF";
    QTest::newRow("signed without a release number")
        << SignedDamage::NoRelease << "manifest.json: \"release\" is missing";
}

// Publishes a release, spoils it as the row says and checks it with the public key.
void PublishTest::signed_check_reports_what_a_key_pinning_launcher_refuses()
{
    QFETCH(SignedDamage, damage);
    QFETCH(QString, report);

    QTemporaryDir work;
    const QString game = work.filePath("game"), out = work.filePath("content");
    write_tree(game, game_files());
    const KeyPair keys = make_key_pair(work.filePath("keys"));
    // Goes into a folder of its own, because keygen refuses one that already holds a pair.
    const KeyPair other = make_key_pair(work.filePath("other"));
    const QStringList sign = damage == SignedDamage::Unsigned
                                 ? QStringList()
                                 : QStringList{"--sign-key", keys.secret_key, "--unchecked-clock"};
    QCOMPARE(publish(game, out, sign).exit_code, 0);

    QString checked_with = keys.public_key;
    switch (damage) {
    case SignedDamage::None:
    case SignedDamage::Unsigned:
        break;
    case SignedDamage::OtherKey:
        checked_with = other.public_key;
        break;
    case SignedDamage::ManifestEdited: {
        QJsonObject manifest = read_manifest(out);
        // The manifest stays valid JSON with right digests, so nothing but the signature over its
        // former bytes can give the edit away.
        manifest.insert("game-version", "1.4.3");
        write_manifest(out, manifest);
        break;
    }
    case SignedDamage::SignatureMissing:
        QVERIFY(QFile::remove(out + "/manifest.json.sig"));
        break;
    case SignedDamage::Sha256Of: {
        // Signed by the studio, MD5 right, SHA-256 of something else.
        QJsonObject manifest = read_manifest(out);
        QJsonObject files = manifest.value("files").toObject();
        QJsonObject entry = files.value("wobbleton.exe").toObject();
        // Has the 64 hex digits of a SHA-256, so it passes as a digest and fails only against the
        // content.
        entry.insert("sha256", QString(64, 'e'));
        files.insert("wobbleton.exe", entry);
        manifest.insert("files", files);
        write_manifest(out, manifest);
        // Signed again after the edit; otherwise the check would complain of the signature, and
        // the wrong SHA-256 would not be what is tested.
        write_file(out + "/manifest.json.sig",
                   sign_with(keys.secret_key, read_file(out + "/manifest.json")));
        break;
    }
    case SignedDamage::NoRelease: {
        // As a publisher from before the count signed it.
        QJsonObject manifest = read_manifest(out);
        manifest.remove("release");
        write_manifest(out, manifest);
        // The new signature fits the manifest, which leaves the missing number as the fault to
        // report.
        write_file(out + "/manifest.json.sig",
                   sign_with(keys.secret_key, read_file(out + "/manifest.json")));
        break;
    }
    case SignedDamage::SignatureCrLf: {
        QByteArray signature = read_file(out + "/manifest.json.sig");
        // Changes the line end alone, as an upload in text mode would; the signature in front of
        // it stays intact.
        signature.replace("\n", "\r\n");
        write_file(out + "/manifest.json.sig", signature);
        break;
    }
    }

    const ToolRun run = run_tool({"--check", "--public-key", checked_with, out});
    if (report.isEmpty()) {
        QCOMPARE(run.exit_code, 0);
        // The line gives the key file's name without its folder, whatever path was passed.
        QCOMPARE(run.out, check_ok_line(out, 5, "signed, signature verified with release.pub"));
    } else {
        QCOMPARE(run.exit_code, 1);
        QVERIFY2(run.out.contains(report), qPrintable(run.out));
    }
    // What any launcher refuses whatever its key is caught without the key too.
    if (damage == SignedDamage::SignatureCrLf) {
        const ToolRun keyless = run_tool({"--check", out});
        QCOMPARE(keyless.exit_code, 1);
        QVERIFY2(keyless.out.contains(report), qPrintable(keyless.out));
    }
}

void PublishTest::signed_publish_needs_a_time_reference_or_the_flag_data()
{
    // `clock` holds the options put behind --sign-key, none in the first row.
    QTest::addColumn<QStringList>("clock");
    QTest::addColumn<QString>("report");
    // The message has to name the flag, so that the user learns how to go on without a reference.
    QTest::newRow("neither") << QStringList() << "--unchecked-clock";
    // Refused for its scheme, before the question whether anything answers at that address.
    QTest::newRow("reference not https")
        << QStringList{"--time-reference", "http://127.0.0.1:1/"} << "must be an https:// URL";
    // Port 1 on loopback: nothing listens there.
    QTest::newRow("reference unreachable")
        << QStringList{"--time-reference", "https://127.0.0.1:1/"}
        << "cannot reach the time reference";
}

// Each row signs without a usable check of the clock, and the publisher must stop before it makes
// the output folder.
void PublishTest::signed_publish_needs_a_time_reference_or_the_flag()
{
    QFETCH(QStringList, clock);
    QFETCH(QString, report);
    QTemporaryDir work;
    const QString game = work.filePath("game"), out = work.filePath("content");
    write_tree(game, game_files());
    const KeyPair keys = make_key_pair(work.filePath("keys"));

    const ToolRun run = publish(game, out, QStringList{"--sign-key", keys.secret_key} + clock);
    QCOMPARE(run.exit_code, 1);
    QVERIFY2(run.err.contains(report), qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(out)); // not even an empty folder
}

void PublishTest::signed_publish_refuses_to_go_back_in_time()
{
    // Without a reference to tell which clock was wrong, a machine whose clock is behind the
    // last publisher's must not date a release before it.
    QTemporaryDir work;
    const QString game = work.filePath("game"), out = work.filePath("content");
    write_tree(game, game_files());
    const KeyPair keys = make_key_pair(work.filePath("keys"));
    QCOMPARE(publish(game, out, {"--sign-key", keys.secret_key, "--unchecked-clock"}).exit_code, 0);
    QJsonObject manifest = read_manifest(out);
    // Dates the last release one day ahead, which to the publisher looks the same as its own clock
    // being a day behind.
    manifest.insert("published",
                    QDateTime::currentDateTimeUtc().addDays(1).toString(Qt::ISODateWithMs));
    write_manifest(out, manifest);
    // Read back after the edit, so the comparison below is with the bytes that the refused run
    // found.
    const QByteArray future = read_file(out + "/manifest.json");
    const QByteArray signature = read_file(out + "/manifest.json.sig");

    const ToolRun run = publish(game, out, {"--sign-key", keys.secret_key, "--unchecked-clock"});
    QCOMPARE(run.exit_code, 1);
    QVERIFY2(run.err.contains("check this machine's clock"), qPrintable(run.err));
    QCOMPARE(read_file(out + "/manifest.json"), future);
    QCOMPARE(read_file(out + "/manifest.json.sig"), signature);
}

// The number of the last release is kept twice, in the manifest and in release-counter. The test
// takes away one at a time to show that either is enough to count on from.
void PublishTest::signed_releases_count_up_and_never_start_again()
{
    QTemporaryDir work;
    const QString game = work.filePath("game"), out = work.filePath("content");
    write_tree(game, game_files());
    const KeyPair keys = make_key_pair(work.filePath("keys"));
    const QStringList signing{"--sign-key", keys.secret_key, "--unchecked-clock"};
    const auto publish_signed = [&] {
        const ToolRun run = publish(game, out, signing);
        return run.exit_code == 0 ? read_manifest(out).value("release").toInt() : -run.exit_code;
    };

    // One up at every signed publish, whether or not anything changed,
    QCOMPARE(publish_signed(), 1);
    QCOMPARE(publish_signed(), 2);
    QCOMPARE(read_file(out + "/release-counter"), QByteArray("2\n"));
    // on from the counter when the manifest is lost, and from the manifest when the counter is.
    QVERIFY(QFile::remove(out + "/manifest.json"));
    // The counter still holds 2, so the next release is 3, which goes into both files again.
    QCOMPARE(publish_signed(), 3);
    QVERIFY(QFile::remove(out + "/release-counter"));
    // With the counter gone, the manifest's 3 leads to 4.
    QCOMPARE(publish_signed(), 4);

    // A counter that is not a number is not guessed at: nothing is published.
    write_file(out + "/release-counter", "four\n");
    const QByteArray manifest = read_file(out + "/manifest.json");
    const ToolRun run = publish(game, out, signing);
    QCOMPARE(run.exit_code, 1);
    QVERIFY2(run.err.contains("release-counter does not hold a release number"),
             qPrintable(run.err));
    QCOMPARE(read_file(out + "/manifest.json"), manifest);
}

void PublishTest::unsigned_publish_never_leaves_a_signature_of_another_manifest()
{
    QTemporaryDir work;
    const QString game = work.filePath("game"), out = work.filePath("content");
    write_tree(game, game_files());
    const KeyPair keys = make_key_pair(work.filePath("keys"));
    QCOMPARE(publish(game, out, {"--sign-key", keys.secret_key, "--unchecked-clock"}).exit_code, 0);
    const QByteArray signed_manifest = read_file(out + "/manifest.json");
    const QByteArray signature = read_file(out + "/manifest.json.sig");
    // Gives the refused publish a changed archive to write, so the old content found below shows
    // that it stopped first.
    write_file(game + "/config/settings.ini", "[sound]\nvolume=30\n");

    // Forgetting the key is refused before anything is written,
    ToolRun run = publish(game, out);
    QCOMPARE(run.exit_code, 1);
    // The message has to say both what is in the way and which option allows it.
    QVERIFY2(run.err.contains("holds a signed release") && run.err.contains("--unsigned"),
             qPrintable(run.err));
    QCOMPARE(read_file(out + "/manifest.json"), signed_manifest);
    // Still the sample text with volume 80, not the 30 written above.
    QCOMPARE(decode_archive(read_file(out + "/config/settings.ini.bz2")).data,
             game_files().value("config/settings.ini"));
    // and going unsigned on purpose takes the old signature away, locally and on the server.
    run = publish(game, out, {"--unsigned"});
    QCOMPARE(run.exit_code, 0);
    QVERIFY(!QFile::exists(out + "/manifest.json.sig"));
    // The local file is gone, but the server's copy would remain beside a manifest it does not
    // sign, so the summary must ask for its removal.
    QVERIFY2(run.out.contains("delete from the server: manifest.json.sig\n"), qPrintable(run.out));
    QCOMPARE(run_tool({"--check", out}).out, check_ok_line(out, 5, "unsigned"));

    // A signature left beside a manifest that no signed publish wrote (uploaded by an older
    // tool, or by hand) fails the check even without the key.
    write_file(out + "/manifest.json.sig", signature);
    run = run_tool({"--check", out});
    QCOMPARE(run.exit_code, 1);
    QVERIFY2(run.out.startsWith("manifest.json.sig: cannot belong to manifest.json"),
             qPrintable(run.out));
}

void PublishTest::options_that_mean_nothing_are_refused_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("report");
    // Just a path for the options to carry; the test makes no file there, since the refusal must
    // come from the combination of options alone.
    const QString ca = QDir::temp().filePath("ca.pem");
    QTest::newRow("time reference without a key")
        << QStringList{"--time-reference", "https://127.0.0.1:1/"} << "needs --sign-key";
    QTest::newRow("unchecked clock without a key")
        << QStringList{"--unchecked-clock"} << "needs --sign-key";
    QTest::newRow("reference CA without a key")
        << QStringList{"--time-reference-ca", ca} << "needs --sign-key";
    // The key and the clock flag are in order here, which leaves the CA without its reference as
    // the one thing to refuse.
    QTest::newRow("reference CA without a reference")
        << QStringList{"--sign-key", "release.key", "--unchecked-clock", "--time-reference-ca", ca}
        << "--time-reference-ca belongs to --time-reference";
    QTest::newRow("key and unsigned")
        << QStringList{"--sign-key", "release.key", "--unsigned"} << "exclude each other";
    QTest::newRow("public key when publishing")
        << QStringList{"--public-key", "release.pub"} << "belongs to --check";
    QTest::newRow("json when publishing") << QStringList{"--json"} << "belongs to --check";
}

// Tries each row on a sound game folder, so nothing but the options can be the reason for the
// refusal.
void PublishTest::options_that_mean_nothing_are_refused()
{
    QFETCH(QStringList, options);
    QFETCH(QString, report);
    QTemporaryDir work;
    const QString game = work.filePath("game"), out = work.filePath("content");
    write_tree(game, game_files());

    const ToolRun run = publish(game, out, options);
    // 2 stands for a command line that makes no sense. Other tests here expect 1 where the options
    // are right but the release is refused.
    QCOMPARE(run.exit_code, 2);
    QVERIFY2(run.err.contains(report), qPrintable(run.err));
    QVERIFY(!QFileInfo::exists(out));

    // --check has no use for what dates or signs a release either.
    QCOMPARE(publish(game, out).exit_code, 0);
    const ToolRun check = run_tool({"--check", "--unchecked-clock", out});
    QCOMPARE(check.exit_code, 2);
    QVERIFY2(check.err.contains("--unchecked-clock is for publishing"), qPrintable(check.err));
}

// These options are given without folders and must still exit with 0.
void PublishTest::version_and_help_all_answer()
{
    const ToolRun version = run_tool({"--version"});
    QCOMPARE(version.exit_code, 0);
    // The tool reports the launcher's version, since both come from the same build.
    QCOMPARE(version.out, "wt-publish " + LAUNCHER_VERSION + "\n");
    const ToolRun help = run_tool({"--help"});
    QCOMPARE(help.exit_code, 0);
    QVERIFY(help.out.contains("--help-all"));
    const ToolRun help_all = run_tool({"--help-all"});
    QCOMPARE(help_all.exit_code, 0);
    // There are no further options to show, so both forms must print the same text.
    QCOMPARE(help_all.out, help.out);
}

// Supplies main() with a QCoreApplication, so the tests run without a display. The class is
// declared in a .cpp file, so the output of moc has to be included after it.
QTEST_GUILESS_MAIN(PublishTest)
#include "tst_publish.moc"
