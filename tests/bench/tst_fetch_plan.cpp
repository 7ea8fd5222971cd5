/*
 * Checks the arithmetic of a download plan without a network: how archives are split into shares
 * by cost, and the time a link allows for a set of files. Each test runs once for every row of its
 * `_data` table, which holds the inputs and the exact result, so a change to the cost model needs
 * new numbers in the rows.
 */
#include "fetch_plan.h"

#include <QtTest>

Q_DECLARE_METATYPE(QVector<QStringList>)

class TestFetchPlan : public QObject {
    Q_OBJECT

private slots:
    void shares_data();
    void shares();
    void link_limit_data();
    void link_limit();
};

void TestFetchPlan::shares_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QVector<qint64>>("bytes");
    QTest::addColumn<qint64>("per_file");
    QTest::addColumn<int>("count");
    QTest::addColumn<QVector<QStringList>>("expected");

    // The same five archives twice: where round trips are all that counts (no rate limit),
    // each share gets about as many requests; where bytes are, the large one goes alone.
    const QStringList five{"a", "b", "c", "d", "e"};
    const QVector<qint64> one_large{1000, 1000, 1000, 1000, 5000};
    // The brackets keep the shift from being read as two more columns. At 2^40 per file the number
    // of files decides: five split into two and three, and the large `e` goes into the share of
    // two.
    QTest::newRow("round trips count: as many files each")
        << five << one_large << (qint64(1) << 40) << 2
        << QVector<QStringList>{{"c", "e"}, {"a", "b", "d"}};
    QTest::newRow("bytes count: a large archive has a share to itself")
        << five << one_large << qint64(0) << 2 << QVector<QStringList>{{"e"}, {"a", "b", "c", "d"}};
    // z with y and x with w both come to 101, and the keys inside a share stay in the order given,
    // not in order of size.
    QTest::newRow("each share keeps the fetch order")
        << QStringList{"z", "y", "x", "w"} << QVector<qint64>{1, 100, 2, 99} << qint64(0) << 2
        << QVector<QStringList>{{"z", "y"}, {"x", "w"}};
    QTest::newRow("fewer files than shares: no empty share")
        << QStringList{"a", "b"} << QVector<qint64>{10, 10} << qint64(0) << 6
        << QVector<QStringList>{{"a"}, {"b"}};
}

void TestFetchPlan::shares()
{
    QFETCH(QStringList, keys);
    QFETCH(QVector<qint64>, bytes);
    QFETCH(qint64, per_file);
    QFETCH(int, count);
    QFETCH(QVector<QStringList>, expected);

    QHash<QString, qint64> archive_bytes;
    for (int i = 0; i < keys.size(); ++i)
        archive_bytes.insert(keys[i], bytes[i]);
    // The order of the shares and of the keys in them is compared too. The hash keeps no order, so
    // the fetch order comes from `keys` alone.
    QCOMPARE(fetch_plan::shares_by_cost(keys, archive_bytes, per_file, count), expected);
}

void TestFetchPlan::link_limit_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<qint64>("archive_bytes");
    QTest::addColumn<double>("rtt_ms");
    QTest::addColumn<double>("rate_bits_per_s");
    QTest::addColumn<int>("in_flight");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("round_trips");

    // 100 Mbit/s: 12.5 MB a second.
    QTest::newRow("the rate bounds large archives: bytes, then four round trips")
        << 10 << qint64(250'000'000) << 50.0 << 100e6 << 6 << 20.0 + 4 * 0.05 << 2;
    // 200 files at six in flight take 34 rounds (33.3 rounded up); with three more round trips
    // that is 37 * 0.02 = 0.74 s. A rate of 0 sets no bound by bytes.
    QTest::newRow("round trips bound small ones: a request per slot and round trip")
        << 200 << qint64(600'000) << 20.0 << 0.0 << 6 << (3 + 34) * 0.02 << 34;
    QTest::newRow("one in flight: a round trip per file")
        << 200 << qint64(600'000) << 100.0 << 0.0 << 1 << (3 + 200) * 0.1 << 200;
    // The bytes would need 1 s and four round trips, 1.2 s in all; the requests need 103 round
    // trips, 5.15 s, and that larger time is the limit.
    QTest::newRow("the longer of the two, not their sum")
        << 600 << qint64(12'500'000) << 50.0 << 100e6 << 6 << 3 * 0.05 + 100 * 0.05 << 100;
}

void TestFetchPlan::link_limit()
{
    QFETCH(int, files);
    QFETCH(qint64, archive_bytes);
    QFETCH(double, rtt_ms);
    QFETCH(double, rate_bits_per_s);
    QFETCH(int, in_flight);
    QFETCH(double, seconds);
    QFETCH(int, round_trips);

    const fetch_plan::LinkLimit limit =
        fetch_plan::link_limit(files, archive_bytes, rtt_ms, rate_bits_per_s, in_flight);
    // The sums may be formed in another order than in the row, so the last bits of the doubles can
    // differ.
    QVERIFY2(qAbs(limit.seconds - seconds) < 1e-9, qPrintable(QString::number(limit.seconds)));
    QCOMPARE(limit.round_trips, round_trips);
}

QTEST_APPLESS_MAIN(TestFetchPlan)
#include "tst_fetch_plan.moc"
