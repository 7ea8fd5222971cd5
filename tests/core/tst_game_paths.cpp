// Which manifest names the launcher acts on and which ones the publisher refuses: the rules both
// ends share, row by row.

#include "core/game_paths.h"

#include <QtTest>

namespace {

// Feeds keys and paths to the game_paths rules and compares the verdicts with tables. The first
// table covers which entries are accepted, the next tests cover keys that collide on disk, and the
// last covers the name of the unfinished file a key is decoded into. That last test first has its
// key accepted by entry_is_safe, so the length limits of the two tables hang together. The value
// here is a made-up install folder that nothing has to create. The row with a NUL that escapes
// spells out its last two folders, so change both together.
const QString ROOT = QStringLiteral("/games/Quillmoor's Wobbleton/win32");

} // namespace

class GamePathsTest : public QObject {
    Q_OBJECT

private slots:
    void entry_is_safe_data();
    void entry_is_safe();
    void archive_that_is_another_key();
    void keys_that_name_one_file_data();
    void keys_that_name_one_file();
    void partial_name_fits_whenever_the_key_fits_data();
    void partial_name_fits_whenever_the_key_fits();
};

void GamePathsTest::entry_is_safe_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("safe");

    QTest::newRow("plain") << "data/maps/town.dat"
                           << "data/maps" << true;
    QTest::newRow("top level, path dot") << "wobbleton.exe"
                                         << "." << true;
    // A null path must count like an empty one.
    QTest::newRow("no path") << "a.dat" << QString() << true;
    QTest::newRow("blank, hash and percent") << "my map #1 (100%).dat"
                                             << "" << true;
    // A leading dot is fine in a longer name; what is refused further down is a component that is
    // just "." or "..".
    QTest::newRow("dot file") << "data/.hidden"
                              << "data" << true;
    QTest::newRow("non-ASCII") << QString::fromUtf8("légende/Łódź.dat") << "" << true;
    QTest::newRow("like a device, but longer") << "console.dat"
                                               << "" << true;
    // Device numbers start at 1 and have one digit, so "com0" and "COM10" are ordinary names,
    // while "Com1" and "LPT9" below are refused.
    QTest::newRow("COM0 is no device") << "com0"
                                       << "" << true;
    QTest::newRow("COM10 is no device") << "COM10.txt"
                                        << "" << true;
    // Doubled or trailing slashes are tolerated in the path but not in the key, where
    // "data//x.dat" is refused below.
    QTest::newRow("empty components in a path") << "data/x.dat"
                                                << "data//" << true;

    QTest::newRow("climbs out") << "../escape.dat"
                                << "" << false;
    // Any ".." component is refused, even where the cleaned result, here "x.dat", would stay
    // inside the root.
    QTest::newRow("dot-dot that stays inside") << "data/../x.dat"
                                               << "" << false;
    QTest::newRow("absolute") << "/etc/passwd"
                              << "" << false;
    QTest::newRow("empty key") << ""
                               << "" << false;
    QTest::newRow("empty component") << "data//x.dat"
                                     << "data" << false;
    QTest::newRow("leading dot component") << "./x.dat"
                                           << "" << false;
    QTest::newRow("trailing slash") << "data/"
                                    << "data" << false;
    // Windows takes a backslash as a separator, so this one name would climb out there.
    QTest::newRow("backslash") << "data\\..\\..\\x.dat"
                               << "" << false;
    // The file calls would see only the part before the NUL.
    QTest::newRow("NUL escaping through the cut")
        << QStringLiteral("../../victim.txt%1/../Quillmoor's Wobbleton/win32/x").arg(QChar(0)) << ""
        << false;
    // The NUL is put in through arg() because a plain C string would end at it, and the row would
    // then test just "ok.dat".
    QTest::newRow("NUL hiding an extension")
        << QStringLiteral("ok.dat%1.png").arg(QChar(0)) << "" << false;
    QTest::newRow("carriage return") << "a\r.dat"
                                     << "" << false;
    QTest::newRow("line feed") << "a\n.dat"
                               << "" << false;
    QTest::newRow("tab") << "a\t.dat"
                         << "" << false;
    QTest::newRow("delete") << "a\x7f.dat"
                            << "" << false;
    QTest::newRow("C1 control") << QStringLiteral("a%1.dat").arg(QChar(0x85)) << "" << false;
    QTest::newRow("device with extension") << "CON.dat"
                                           << "" << false;
    QTest::newRow("device alone, lower case") << "aux"
                                              << "" << false;
    // A device name counts in any component, not just the last.
    QTest::newRow("device as a folder") << "nul/x"
                                        << "nul" << false;
    QTest::newRow("numbered device") << "data/Com1.txt"
                                     << "data" << false;
    QTest::newRow("printer port") << "LPT9.log"
                                  << "" << false;
    // Windows ignores blanks between a device name and its extension, so the name must be trimmed
    // before it is compared.
    QTest::newRow("device with blanks before the dot") << "prn  .txt"
                                                       << "" << false;
    // U+00B9 is a superscript one, which Windows accepts as a port digit.
    QTest::newRow("superscript port") << QStringLiteral("COM%1").arg(QChar(0x00B9)) << "" << false;
    // From here some rows have a harmless key and a bad path, so a check of the key alone would
    // let them through.
    QTest::newRow("path climbs out") << "x.dat"
                                     << "../outside" << false;
    QTest::newRow("path with NUL") << "x.dat" << QStringLiteral("data%1x").arg(QChar(0)) << false;
    QTest::newRow("path through a device") << "x.dat"
                                           << "data/con" << false;

    // The launcher's own names: its update lock (and anything below that name, which would
    // make a folder in the lock's place) and its unfinished files, in any case.
    QTest::newRow("the update lock") << "wt-launcher-update.lock"
                                     << "." << false;
    QTest::newRow("below the update lock") << "wt-launcher-update.lock/x.dat"
                                           << "wt-launcher-update.lock" << false;
    QTest::newRow("the update lock, other case") << "WT-Launcher-Update.LOCK"
                                                 << "" << false;
    // The lock is reserved at the top level alone. The unfinished file's suffix is refused at any
    // depth and in folder names too, as the rows below show.
    QTest::newRow("the lock's name deeper down is a game file") << "data/wt-launcher-update.lock"
                                                                << "data" << true;
    QTest::newRow("a path into the update lock") << "x.dat"
                                                 << "wt-launcher-update.lock/d" << false;
    QTest::newRow("an unfinished file") << "maps/town.dat.wt-partial"
                                        << "maps" << false;
    QTest::newRow("an unfinished file, other case") << "a.WT-Partial"
                                                    << "" << false;
    QTest::newRow("a folder named like an unfinished file") << "a.wt-partial/b"
                                                            << "" << false;

    // The longest names: 255 bytes for a folder, 251 for a file, whose archive adds ".bz2".
    QTest::newRow("file name of 251 bytes") << QString(251, 'f') << "" << true;
    QTest::newRow("file name of 252 bytes") << QString(252, 'f') << "" << false;
    // Lengths count in UTF-8 bytes, not characters: 125 times 2 plus 1 is 251, the limit, though
    // the name has just 126 characters. The next row also has 126 characters but 252 bytes.
    QTest::newRow("file name of 125 two-byte characters") << QString(125, QChar(0x00E9)) + "x"
                                                          << "" << true;
    QTest::newRow("file name of 126 two-byte characters")
        << QString(126, QChar(0x00E9)) << "" << false;
    // A folder gets no ".bz2" added, so it may use all 255 bytes.
    QTest::newRow("folder name of 255 bytes") << QString(255, 'd') + "/x.dat"
                                              << "" << true;
    QTest::newRow("folder name of 256 bytes") << QString(256, 'd') + "/x.dat"
                                              << "" << false;
    QTest::newRow("path with a folder name of 256 bytes") << "x.dat" << QString(256, 'd') << false;
}

void GamePathsTest::entry_is_safe()
{
    QFETCH(QString, key);
    QFETCH(QString, path);
    QFETCH(bool, safe);

    // Both columns are judged together here. The check below takes no path, so it is skipped for
    // rows with a path such as "data" or "../outside", where a refusal could come from the path
    // alone.
    QCOMPARE(game_paths::entry_is_safe(ROOT, key, path), safe);
    // The publisher writes "path" itself; for the key it refuses exactly what the launcher
    // would skip, and none of the names it accepts here.
    if (path.isEmpty() || path == ".")
        QVERIFY2(game_paths::key_problem(ROOT, key).isEmpty() == safe,
                 qPrintable(game_paths::key_problem(ROOT, key)));
}

void GamePathsTest::archive_that_is_another_key()
{
    // The keys are neither sorted nor in one case, and "maps/b.dat.bz2.old" merely begins with the
    // archive name of "maps/b.dat". A search by prefix would wrongly report that one.
    const game_paths::FoldedKeys keys(QVector<QString>{"c.wt-partial", "a", "a.bz2", "maps/b.dat",
                                                       "maps/b.dat.bz2.old", "c", "B.txt"});
    // The archive of "a" is "a.bz2", which is itself listed, so downloading one would overwrite
    // the other.
    QVERIFY(game_paths::archive_is_another_key("a", keys));
    // Being another key's archive does not count; what matters is whether "a.bz2.bz2" is listed,
    // and it is not.
    QVERIFY(!game_paths::archive_is_another_key("a.bz2", keys));
    QVERIFY(!game_paths::archive_is_another_key("maps/b.dat", keys));
    // Windows folds case: "A.BZ2" and "a.bz2" are one file there.
    QVERIFY(game_paths::archive_is_another_key("A", keys));
    // The file "c" is decoded into before it replaces "c" is a third name an update writes.
    QVERIFY(game_paths::archive_is_another_key("c", keys));
    // Likewise, neither "c.wt-partial.bz2" nor "c.wt-partial.wt-partial" is listed.
    QVERIFY(!game_paths::archive_is_another_key("c.wt-partial", keys));
    // Listed in capitals, out of order: still found, as the disk sees it.
    QVERIFY(keys.contains("b.TXT"));
    // contains() answers for the key as given and does not strip or add the archive's extension.
    QVERIFY(!keys.contains("b.txt.bz2"));
}

void GamePathsTest::keys_that_name_one_file_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("one_on_windows");
    QTest::addColumn<bool>("one_elsewhere");

    QTest::newRow("the same key") << "maps/town.dat"
                                  << "maps/town.dat" << true << true;
    QTest::newRow("case") << "Readme.txt"
                          << "README.txt" << true << false;
    // Folding must cover letters outside ASCII, in folder names as well as in the file's.
    QTest::newRow("case beyond ASCII")
        << QString::fromUtf8("Ärger/é.txt") << QString::fromUtf8("äRGER/É.TXT") << true << false;
    // Windows drops dots and blanks at the end of a name, so both keys open one file there.
    QTest::newRow("a trailing dot") << "trail."
                                    << "trail" << true << false;
    // Dots and blanks may alternate, so stripping one kind and then the other a single time is not
    // enough: "trail . ." must come down to "trail".
    QTest::newRow("trailing dots and spaces") << "trail . ."
                                              << "TRAIL" << true << false;
    // The trimming applies to every component, not just to the end of the whole key.
    QTest::newRow("in a folder's name") << "maps. /town.dat"
                                        << "Maps/town.dat" << true << false;
    QTest::newRow("a dot inside a name stays") << "a.b"
                                               << "ab" << false << false;
    QTest::newRow("a leading space stays") << " trail"
                                           << "trail" << false << false;
    QTest::newRow("another folder") << "a/town.dat"
                                    << "b/town.dat" << false << false;
    // The form must keep the folders; comparing last names alone would make these two equal.
    QTest::newRow("a name that is a folder's") << "town"
                                               << "town/town" << false << false;
}

void GamePathsTest::keys_that_name_one_file()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, one_on_windows);
    QFETCH(bool, one_elsewhere);
    using game_paths::NameRules;
    // The forms are compared with each other, not with a fixed text, so their spelling may change
    // as long as equality holds. Naming the rules outright tests both sets on whatever platform
    // runs this.
    QCOMPARE(game_paths::same_file_form(first, NameRules::Windows) ==
                 game_paths::same_file_form(second, NameRules::Windows),
             one_on_windows);
    QCOMPARE(game_paths::same_file_form(first, NameRules::Exact) ==
                 game_paths::same_file_form(second, NameRules::Exact),
             one_elsewhere);
}

void GamePathsTest::partial_name_fits_whenever_the_key_fits_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("short") << "town.dat";
    // ".wt-partial" is 11 bytes, and 244 plus 11 is 255, the most a name may have.
    QTest::newRow("244 bytes, the longest with the plain suffix") << QString(244, 'a');
    // With the plain suffix this would be 256 bytes, so from here on the name has to be shortened.
    QTest::newRow("245 bytes") << QString(245, 'a');
    QTest::newRow("251 bytes, the longest key") << QString(251, 'a');
    // Only 125 characters, but 250 bytes: a cut that counted characters would find nothing to
    // shorten.
    QTest::newRow("two-byte characters, 250 bytes") << QString(125, QChar(0x00E9));
    // 62 four-byte characters and 3 bytes: no cut may split a surrogate pair.
    QString supplementary;
    // Each of these characters is two UTF-16 units, so it has to come from fromUcs4 rather than
    // the QString(count, QChar) form. 62 times 4 plus 3 is 251 bytes, the longest key accepted.
    for (int i = 0; i < 62; ++i)
        supplementary += QString::fromUcs4(U"\U0001F600", 1);
    QTest::newRow("four-byte characters, 251 bytes") << supplementary + "abc";
}

void GamePathsTest::partial_name_fits_whenever_the_key_fits()
{
    QFETCH(QString, name);
    const QString key = "maps/" + name;
    // The promise holds for accepted keys, so a row that entry_is_safe refuses would prove
    // nothing.
    QVERIFY(game_paths::entry_is_safe(ROOT, key, "maps"));

    const QString partial = game_paths::partial_name_of(key);
    // The limit is per name, so the folder "maps/" must not be counted.
    const QString partial_name = partial.mid(partial.lastIndexOf('/') + 1);
    // It fits, lies beside the key, is the launcher's own name, and is the same every time.
    QVERIFY2(partial_name.toUtf8().size() <= game_paths::MAX_NAME_BYTES,
             qPrintable(QString::number(partial_name.toUtf8().size())));
    QVERIFY(partial.startsWith("maps/"));
    QVERIFY(partial_name.endsWith(".wt-partial"));
    QVERIFY(!game_paths::launcher_name_problem(partial).isEmpty());
    QCOMPARE(game_paths::partial_name_of(key), partial);
    // A cut through a four-byte character would leave a high surrogate with no low one after it,
    // just ahead of whatever the shortened name adds.
    for (int i = 0; i < partial_name.size(); ++i) {
        if (partial_name.at(i).isHighSurrogate())
            QVERIFY(i + 1 < partial_name.size() && partial_name.at(i + 1).isLowSurrogate());
        else
            QVERIFY(!partial_name.at(i).isLowSurrogate() || i > 0);
    }
    // Two long names that differ only at their end get partial files of their own.
    if (name.toUtf8().size() > 244) {
        // Replacing the last unit keeps the name long enough to be shortened: in the two-byte row
        // 250 bytes become 249. No row's name ends in "z", and the four-byte row ends in "c", so
        // the other name differs and no pair is broken.
        QString other = name;
        other[other.size() - 1] = QChar('z');
        QVERIFY(game_paths::partial_name_of("maps/" + other) != partial);
    } else {
        // Up to 244 bytes the name is the key with the suffix, unshortened.
        QCOMPARE(partial, key + ".wt-partial");
    }
}

QTEST_GUILESS_MAIN(GamePathsTest)
#include "tst_game_paths.moc"
