// The frameless window's answers to native window messages, decided without the platform.
#include "window/native_messages.h"

#include <QtTest>

using native_messages::Message;
using native_messages::Outcome;

namespace {

const long UNTOUCHED = 77;

qintptr packPosition(int x, int y)
{
    return qintptr((quint32(quint16(qint16(y))) << 16) | quint16(qint16(x)));
}

// Records whether, and with which point, the drag-area rule was asked.
struct DragAreaProbe {
    bool answer = false;
    QList<QPoint> asked;
    native_messages::DragAreaTest test()
    {
        return [this](const QPoint &point) {
            asked << point;
            return answer;
        };
    }
};

} // namespace

Q_DECLARE_METATYPE(Outcome)

class TestNativeMessages : public QObject {
    Q_OBJECT

private slots:
    void hitTest_data();
    void hitTest();
    void calcSize_data();
    void calcSize();
    void messagesNotAnsweredByTheRule_data();
    void messagesNotAnsweredByTheRule();
    void framelessStyle_data();
    void framelessStyle();
};

void TestNativeMessages::hitTest_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QPoint>("logical");
    QTest::addColumn<bool>("caption");

    QTest::newRow("caption at ratio 1") << 1.0 << 400 << 300 << QPoint(400, 300) << true;
    QTest::newRow("not caption") << 1.0 << 400 << 300 << QPoint(400, 300) << false;
    QTest::newRow("ratio 1.5 truncates") << 1.5 << 301 << 301 << QPoint(200, 200) << true;
    QTest::newRow("negative x truncates toward zero")
        << 1.5 << -301 << 10 << QPoint(-200, 6) << true;
    QTest::newRow("negative y, screen above") << 2.0 << 5 << -3 << QPoint(2, -1) << false;
    QTest::newRow("16-bit extremes") << 1.0 << -32768 << 32767 << QPoint(-32768, 32767) << true;
}

void TestNativeMessages::hitTest()
{
    QFETCH(qreal, ratio);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QPoint, logical);
    QFETCH(bool, caption);

    DragAreaProbe probe;
    probe.answer = caption;
    long result = UNTOUCHED;
    const Outcome outcome = native_messages::handleMessage(
        {native_messages::HIT_TEST, 0, packPosition(x, y)}, &result, ratio, probe.test());

    QCOMPARE(probe.asked, QList<QPoint>{logical});
    QCOMPARE(outcome, caption ? Outcome::Consumed : Outcome::LeftToSystem);
    QCOMPARE(result, caption ? native_messages::HIT_CAPTION : native_messages::HIT_NOWHERE);
}

void TestNativeMessages::calcSize_data()
{
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("expectedTop");
    QTest::addColumn<quintptr>("wParam");

    QTest::newRow("top 0 stays") << 0 << 0 << quintptr(1);
    QTest::newRow("top 120 moves up") << 120 << 119 << quintptr(1);
    QTest::newRow("wParam false alike") << 120 << 119 << quintptr(0);
    QTest::newRow("negative top moves up") << -8 << -9 << quintptr(1);
}

void TestNativeMessages::calcSize()
{
    QFETCH(int, top);
    QFETCH(int, expectedTop);
    QFETCH(quintptr, wParam);

    native_messages::Rect rect{10, top, 960, top + 539};
    DragAreaProbe probe;
    long result = UNTOUCHED;
    const Outcome outcome = native_messages::handleMessage(
        {native_messages::CALC_SIZE, wParam, reinterpret_cast<qintptr>(&rect)}, &result, 1.0,
        probe.test());

    QCOMPARE(outcome, Outcome::Consumed);
    QCOMPARE(result, native_messages::CALC_SIZE_REDRAW);
    QCOMPARE(rect.top, expectedTop);
    QCOMPARE(rect.left, 10);
    QCOMPARE(rect.right, 960);
    QCOMPARE(rect.bottom, top + 539);
    QVERIFY(probe.asked.isEmpty());
}

void TestNativeMessages::messagesNotAnsweredByTheRule_data()
{
    QTest::addColumn<quint32>("message");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<long>("result");

    QTest::newRow("min-max info left to the system")
        << native_messages::GET_MIN_MAX_INFO << Outcome::LeftToSystem << UNTOUCHED;
    QTest::newRow("caption double-click swallowed")
        << native_messages::CAPTION_DOUBLE_CLICK << Outcome::Consumed << 0L;
    QTest::newRow("button down forwarded")
        << quint32(0x0201) << Outcome::ForwardToBase << UNTOUCHED;
    QTest::newRow("non-client paint forwarded")
        << quint32(0x0085) << Outcome::ForwardToBase << UNTOUCHED;
}

void TestNativeMessages::messagesNotAnsweredByTheRule()
{
    QFETCH(quint32, message);
    QFETCH(Outcome, outcome);
    QFETCH(long, result);

    DragAreaProbe probe;
    probe.answer = true;
    long written = UNTOUCHED;
    QCOMPARE(native_messages::handleMessage({message, 1, packPosition(10, 10)}, &written, 1.0,
                                            probe.test()),
             outcome);
    QCOMPARE(written, result);
    QVERIFY(probe.asked.isEmpty());
}

void TestNativeMessages::framelessStyle_data()
{
    QTest::addColumn<quint32>("style");
    QTest::addColumn<quint32>("expected");

    // WS_OVERLAPPEDWINDOW | WS_VISIBLE and a popup style without any caption bit.
    QTest::newRow("overlapped window") << quint32(0x10CF0000) << quint32(0x10C70000);
    QTest::newRow("popup gains caption") << quint32(0x80080000) << quint32(0x80C00000);
    QTest::newRow("only border bit") << quint32(0x00800000) << quint32(0x00C00000);
}

void TestNativeMessages::framelessStyle()
{
    QFETCH(quint32, style);
    QFETCH(quint32, expected);
    QCOMPARE(native_messages::framelessStyle(style), expected);
}

QTEST_GUILESS_MAIN(TestNativeMessages)
#include "tst_native_messages.moc"
