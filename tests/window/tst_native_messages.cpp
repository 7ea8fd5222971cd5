// The frameless window's answers to native window messages, decided without the platform.
#include "window/native_messages.h"

#include <QtTest>

using native_messages::Message;
using native_messages::Outcome;

namespace {

// Preset into the result before each call. A row that expects 77 back proves nothing was written,
// while the swallowed double-click has to overwrite it with 0.
const long UNTOUCHED = 77;

// Packs x into the low 16 bits and y into the high 16. Going through quint16 keeps a negative x
// from sign-extending over y's half: (-301, 10) becomes 0x000AFED3.
qintptr packPosition(int x, int y)
{
    return qintptr((quint32(quint16(qint16(y))) << 16) | quint16(qint16(x)));
}

// Records whether, and with which point, the drag-area rule was asked.
struct DragAreaProbe {
    bool answer = false;
    QList<QPoint> asked;
    // The returned rule writes through `this`, so the probe has to outlive the handleMessage call
    // it is passed to.
    native_messages::DragAreaTest test()
    {
        return [this](const QPoint &point) {
            asked << point;
            return answer;
        };
    }
};

native_messages::Screen unscaledScreen(const QPoint &)
{
    return {QRect(0, 0, 1920, 1080), 1.0};
}

} // namespace

// Lets Outcome and Screen travel through the data tables as QVariants. The macro has to stand
// outside any namespace.
Q_DECLARE_METATYPE(Outcome)
Q_DECLARE_METATYPE(native_messages::Screen)

class TestNativeMessages : public QObject {
    Q_OBJECT

private slots:
    void hitTest_data();
    void hitTest();
    void screenAt_data();
    void screenAt();
    void calcSize_data();
    void calcSize();
    void messagesNotAnsweredByTheRule_data();
    void messagesNotAnsweredByTheRule();
    void framelessStyle_data();
    void framelessStyle();
};

// A screen whose physical rectangle starts at `origin` and is `width` x `height` pixels.
native_messages::Screen physicalScreen(QPoint origin, int width, int height, qreal factor)
{
    // The origin stays in physical pixels and only the size is divided, so 1920x1080 at 1.5 is
    // stored as 1280x720 at the same corner.
    return {QRect(origin, QSize(int(width / factor), int(height / factor))), factor};
}

// Expected points follow origin + truncate((native - origin) / factor), per axis. `caption` is the
// answer the drag-area rule gives, not something the position decides.
void TestNativeMessages::hitTest_data()
{
    QTest::addColumn<native_messages::Screen>("screen");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QPoint>("logical");
    QTest::addColumn<bool>("caption");

    const auto primary = [](qreal factor) { return physicalScreen({0, 0}, 1920, 1080, factor); };
    QTest::newRow("caption at ratio 1") << primary(1) << 400 << 300 << QPoint(400, 300) << true;
    QTest::newRow("not caption") << primary(1) << 400 << 300 << QPoint(400, 300) << false;
    QTest::newRow("ratio 1.5 truncates") << primary(1.5) << 301 << 301 << QPoint(200, 200) << true;
    // -301 / 1.5 is -200.67. Rounding down would give -201, so this row tells the two roundings
    // apart.
    QTest::newRow("left of the origin truncates toward zero")
        << primary(1.5) << -301 << 10 << QPoint(-200, 6) << true;
    QTest::newRow("negative y, screen above") << primary(2) << 5 << -3 << QPoint(2, -1) << false;
    // Shows that both halves are read back as signed 16-bit values; an unsigned read would turn
    // -32768 into 32768.
    QTest::newRow("16-bit extremes")
        << primary(1) << -32768 << 32767 << QPoint(-32768, 32767) << true;
    // Scaled about the screen's own corner: dividing the whole coordinate would give 1480.
    QTest::newRow("second screen at 1920, factor 1.5")
        << physicalScreen({1920, 0}, 2880, 1620, 1.5) << 2221 << 301 << QPoint(2120, 200) << true;
    // -2001 lies 559 pixels right of the corner at -2560; 559 / 1.25 truncates to 447, and -2560 +
    // 447 is -2113.
    QTest::newRow("screen to the left, factor 1.25") << physicalScreen({-2560, 0}, 2560, 1440, 1.25)
                                                     << -2001 << 500 << QPoint(-2113, 400) << true;
    // -1001 lies 1159 pixels below the corner at -2160; half of that truncates to 579, which gives
    // -1581.
    QTest::newRow("screen above, factor 2")
        << physicalScreen({0, -2160}, 3840, 2160, 2) << 101 << -1001 << QPoint(50, -1581) << false;
}

void TestNativeMessages::hitTest()
{
    QFETCH(native_messages::Screen, screen);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QPoint, logical);
    QFETCH(bool, caption);

    DragAreaProbe probe;
    probe.answer = caption;
    QList<QPoint> screen_asked;
    const auto screen_at = [&](const QPoint &native) {
        screen_asked << native;
        return screen;
    };
    long result = UNTOUCHED;
    const Outcome outcome = native_messages::handleMessage(
        {native_messages::HIT_TEST, 0, packPosition(x, y)}, &result, screen_at, probe.test());

    // The screen is looked up once with the native point, before scaling, because the factor is
    // not known until the screen is.
    QCOMPARE(screen_asked, QList<QPoint>{QPoint(x, y)});
    QCOMPARE(probe.asked, QList<QPoint>{logical});
    QCOMPARE(outcome, caption ? Outcome::Consumed : Outcome::LeftToSystem);
    // Even when the message is left to the system the result is written, so UNTOUCHED must not
    // survive here.
    QCOMPARE(result, caption ? native_messages::HIT_CAPTION : native_messages::HIT_NOWHERE);
}

// `expected` is an index into the list of screens that screenAt() builds.
void TestNativeMessages::screenAt_data()
{
    QTest::addColumn<QPoint>("native");
    QTest::addColumn<int>("expected");

    // 0: the window's own, a 1920x1080 panel at 1.5 (logically 1280x720); 1: to its right at
    // 1.0; 2: to its left at 1.25.
    QTest::newRow("own screen") << QPoint(100, 100) << 0;
    // Beyond the stored 1280x720 but still on the panel: the lookup has to multiply the size by
    // the factor again before testing the point.
    QTest::newRow("own screen past its logical width") << QPoint(1919, 1079) << 0;
    QTest::newRow("first pixel of the right screen") << QPoint(1920, 0) << 1;
    QTest::newRow("last pixel of the left screen") << QPoint(-1, 1439) << 2;
    // The right screen is only 1024 pixels tall, so y = 1100 misses all three and the first entry
    // is the fallback.
    QTest::newRow("below the right screen: on none") << QPoint(2000, 1100) << 0;
}

void TestNativeMessages::screenAt()
{
    QFETCH(QPoint, native);
    QFETCH(int, expected);

    const QVector<native_messages::Screen> screens{physicalScreen({0, 0}, 1920, 1080, 1.5),
                                                   physicalScreen({1920, 0}, 1280, 1024, 1.0),
                                                   physicalScreen({-2560, 0}, 2560, 1440, 1.25)};
    const native_messages::Screen found = native_messages::screenAt(native, screens);
    QCOMPARE(found.geometry, screens[expected].geometry);
    QCOMPARE(found.factor, screens[expected].factor);
}

// A top edge other than 0 moves up by one pixel, and 0 stays as it is. wParam makes no difference.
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

    // The message carries this rectangle's address and the handler edits it in place, so the
    // checks below read the same object. Only `top` may change.
    native_messages::Rect rect{10, top, 960, top + 539};
    DragAreaProbe probe;
    long result = UNTOUCHED;
    const Outcome outcome = native_messages::handleMessage(
        {native_messages::CALC_SIZE, wParam, reinterpret_cast<qintptr>(&rect)}, &result,
        unscaledScreen, probe.test());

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

// The probe would answer yes and the position is a plausible one, so an empty `asked` shows that
// the message itself kept the rule out. Min-max info gets the packed position too, where Windows
// would pass a pointer, so it must not be read through.
void TestNativeMessages::messagesNotAnsweredByTheRule()
{
    QFETCH(quint32, message);
    QFETCH(Outcome, outcome);
    QFETCH(long, result);

    DragAreaProbe probe;
    probe.answer = true;
    long written = UNTOUCHED;
    QCOMPARE(native_messages::handleMessage({message, 1, packPosition(10, 10)}, &written,
                                            unscaledScreen, probe.test()),
             outcome);
    QCOMPARE(written, result);
    QVERIFY(probe.asked.isEmpty());
}

// Both caption bits (0x00C00000) end up set and the system-menu bit (0x00080000) cleared, with the
// others kept: 0x80080000 loses the 8 and gains the C.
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
