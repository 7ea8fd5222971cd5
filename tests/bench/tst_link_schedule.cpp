/*
 * Feeds packets with chosen arrival times through a LinkSchedule and checks when each one is
 * released and how many a lossy link drops. The tables count in microseconds while release_ns
 * takes and returns nanoseconds, so the tests convert at the call. What a schedule returns depends
 * on the packets given to it before, so every row starts with a new one and hands over its packets
 * in the listed order. A negative release time stands for a lost packet.
 */
#include "link_schedule.h"

#include <QtTest>

namespace {

struct Packet {
    LinkSchedule::Direction direction;
    qint64 arrival_us;
    int bytes;
};

// Multiplying by it turns a table time into nanoseconds; dividing a result by it drops any
// fraction of a microsecond.
constexpr qint64 US = 1000; // ns

} // namespace

// Needed for a QVector<Packet> table column. The macro specialises a Qt template, so it has to
// stand at global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(QVector<Packet>)

class TestLinkSchedule : public QObject {
    Q_OBJECT

private slots:
    void release_times_data();
    void release_times();
    void losses_data();
    void losses();
};

void TestLinkSchedule::release_times_data()
{
    QTest::addColumn<qint64>("one_way_us");
    QTest::addColumn<double>("rate_bits_per_s");
    QTest::addColumn<QVector<Packet>>("packets");
    QTest::addColumn<QVector<qint64>>("released_us");

    const auto to_server = LinkSchedule::TO_SERVER;
    const auto to_client = LinkSchedule::TO_CLIENT;
    // 8 Mbit/s: a byte a microsecond, so a 1000-byte packet takes 1 ms on the line.
    QTest::newRow("delay only: each packet held for the one-way time")
        << qint64(10000) << 0.0
        << QVector<Packet>{{to_server, 0, 60}, {to_client, 500, 1500}, {to_server, 700, 60}}
        << QVector<qint64>{10000, 10500, 10700};
    // The line is busy until 1000, 2000 and then 3000 us, although the third packet arrives at
    // 100; the 10000 us of delay come on top of each.
    QTest::newRow("back-to-back packets wait for the line in turn")
        << qint64(10000) << 8e6
        << QVector<Packet>{{to_client, 0, 1000}, {to_client, 0, 1000}, {to_client, 100, 1000}}
        << QVector<qint64>{11000, 12000, 13000};
    QTest::newRow("each direction has a line of its own")
        << qint64(10000) << 8e6
        << QVector<Packet>{{to_client, 0, 1000}, {to_server, 0, 1000}, {to_client, 0, 1000}}
        << QVector<qint64>{11000, 11000, 12000};
    // The line is free again at 1000, so the second packet starts when it arrives: 5000 + 500 +
    // 10000 = 15500.
    QTest::newRow("an idle line sends a late packet at once")
        << qint64(10000) << 8e6 << QVector<Packet>{{to_server, 0, 1000}, {to_server, 5000, 500}}
        << QVector<qint64>{11000, 15500};
    QTest::newRow("a small packet behind a large one keeps its place")
        << qint64(0) << 8e6 << QVector<Packet>{{to_client, 0, 1500}, {to_client, 0, 40}}
        << QVector<qint64>{1500, 1540};
}

void TestLinkSchedule::release_times()
{
    QFETCH(qint64, one_way_us);
    QFETCH(double, rate_bits_per_s);
    QFETCH(QVector<Packet>, packets);
    QFETCH(QVector<qint64>, released_us);

    LinkSchedule::Settings settings;
    settings.one_way_ns = one_way_us * US;
    settings.rate_bits_per_s = rate_bits_per_s;
    LinkSchedule schedule(settings);
    QVector<qint64> released;
    for (const Packet &packet : packets)
        released << schedule.release_ns(packet.direction, packet.arrival_us * US, packet.bytes) /
                        US;
    QCOMPARE(released, released_us);
}

void TestLinkSchedule::losses_data()
{
    QTest::addColumn<double>("loss");
    QTest::addColumn<int>("at_least");
    QTest::addColumn<int>("at_most");

    QTest::newRow("none") << 0.0 << 0 << 0;
    // If each packet is lost independently, the mean is 250 and the standard deviation about 13.7,
    // so the bounds lie more than three deviations away.
    QTest::newRow("a quarter") << 0.25 << 200 << 300;
    QTest::newRow("all") << 1.0 << 1000 << 1000;
}

// Of 1000 packets, how many the link loses; the others still leave in order.
void TestLinkSchedule::losses()
{
    QFETCH(double, loss);
    QFETCH(int, at_least);
    QFETCH(int, at_most);

    LinkSchedule::Settings settings;
    settings.one_way_ns = 1000 * US;
    settings.loss = loss;
    LinkSchedule schedule(settings);
    int lost = 0;
    qint64 last = 0;
    for (int i = 0; i < 1000; ++i) {
        const qint64 released = schedule.release_ns(LinkSchedule::TO_CLIENT, i * US, 100);
        // A lost packet has no release time to compare, and "last" must stay at the latest packet
        // that got through.
        if (released < 0) {
            ++lost;
            continue;
        }
        // No rate is set above, so this also expects the default settings to add no time on the
        // line.
        QCOMPARE(released, i * US + 1000 * US);
        QVERIFY(released > last);
        last = released;
    }
    QVERIFY2(lost >= at_least && lost <= at_most, qPrintable(QString::number(lost)));
}

// Runs without an application object. The .moc file has to be included below because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_APPLESS_MAIN(TestLinkSchedule)
#include "tst_link_schedule.moc"
