// Which manifest names the launcher acts on and which ones the publisher refuses: the rules both
// ends share, row by row.

#include "core/game_paths.h"

#include <QtTest>

namespace {

const QString ROOT = QStringLiteral("/games/Quillmoor's Wobbleton/win32");

} // namespace

class GamePathsTest : public QObject {
    Q_OBJECT

private slots:
    void entry_is_safe_data();
    void entry_is_safe();
    void archive_that_is_another_key();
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
    QTest::newRow("no path") << "a.dat" << QString() << true;
    QTest::newRow("blank, hash and percent") << "my map #1 (100%).dat"
                                             << "" << true;
    QTest::newRow("dot file") << "data/.hidden"
                              << "data" << true;
    QTest::newRow("non-ASCII") << QString::fromUtf8("légende/Łódź.dat") << "" << true;
    QTest::newRow("like a device, but longer") << "console.dat"
                                               << "" << true;
    QTest::newRow("COM0 is no device") << "com0"
                                       << "" << true;
    QTest::newRow("COM10 is no device") << "COM10.txt"
                                        << "" << true;
    QTest::newRow("empty components in a path") << "data/x.dat"
                                                << "data//" << true;

    QTest::newRow("climbs out") << "../escape.dat"
                                << "" << false;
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
    QTest::newRow("backslash") << "data\\..\\..\\x.dat"
                               << "" << false;
    // The file calls would see only the part before the NUL.
    QTest::newRow("NUL escaping through the cut")
        << QStringLiteral("../../victim.txt%1/../Quillmoor's Wobbleton/win32/x").arg(QChar(0)) << ""
        << false;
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
    QTest::newRow("device as a folder") << "nul/x"
                                        << "nul" << false;
    QTest::newRow("numbered device") << "data/Com1.txt"
                                     << "data" << false;
    QTest::newRow("printer port") << "LPT9.log"
                                  << "" << false;
    QTest::newRow("device with blanks before the dot") << "prn  .txt"
                                                       << "" << false;
    QTest::newRow("superscript port") << QStringLiteral("COM%1").arg(QChar(0x00B9)) << "" << false;
    QTest::newRow("path climbs out") << "x.dat"
                                     << "../outside" << false;
    QTest::newRow("path with NUL") << "x.dat" << QStringLiteral("data%1x").arg(QChar(0)) << false;
    QTest::newRow("path through a device") << "x.dat"
                                           << "data/con" << false;
}

void GamePathsTest::entry_is_safe()
{
    QFETCH(QString, key);
    QFETCH(QString, path);
    QFETCH(bool, safe);

    QCOMPARE(game_paths::entry_is_safe(ROOT, key, path), safe);
    // The publisher writes "path" itself; for the key it refuses exactly what the launcher
    // would skip, and none of the names it accepts here.
    if (path.isEmpty() || path == ".")
        QVERIFY2(game_paths::key_problem(ROOT, key).isEmpty() == safe,
                 qPrintable(game_paths::key_problem(ROOT, key)));
}

void GamePathsTest::archive_that_is_another_key()
{
    const QSet<QString> keys{"a", "a.bz2", "maps/b.dat", "maps/b.dat.bz2.old", "c", "c.wt-partial"};
    QVERIFY(game_paths::archive_is_another_key("a", keys));
    QVERIFY(!game_paths::archive_is_another_key("a.bz2", keys));
    QVERIFY(!game_paths::archive_is_another_key("maps/b.dat", keys));
    // Windows folds case: "A.BZ2" and "a.bz2" are one file there.
    QVERIFY(game_paths::archive_is_another_key("A", keys));
    // The file "c" is decoded into before it replaces "c" is a third name an update writes.
    QVERIFY(game_paths::archive_is_another_key("c", keys));
    QVERIFY(!game_paths::archive_is_another_key("c.wt-partial", keys));
}

QTEST_GUILESS_MAIN(GamePathsTest)
#include "tst_game_paths.moc"
