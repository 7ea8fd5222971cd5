// The frameless base window: its meta-object, the drag-area rule, the style it applies, and
// (off Windows) moving the window by a press on its drag area.
#include "window/frameless_window.h"
#include "window/wtlauncher_form.h"

#include <QLabel>
#include <QMetaMethod>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleHints>
#include <QtTest>
#include <memory>

namespace {

// A title widget at the window's top-left, smaller than the window, with one child of each
// kind the rule tells apart.
struct TitleFixture {
    FramelessWindow window;
    // The central widget starts without a parent; setCentralWidget() hands it to the window, which
    // then deletes the whole tree. The other members take their parent from an earlier member, so
    // the declaration order must stay.
    QWidget *central = new QWidget;
    QWidget *title = new QWidget(central);
    QPushButton *button = new QPushButton(title);
    QLabel *pass_through = new QLabel(title);
    QLabel *inside_pass_through = new QLabel(pass_through);
    QLabel *hidden = new QLabel(title);
    QLabel *plain = new QLabel(title);

    TitleFixture()
    {
        window.setCentralWidget(central);
        window.setFixedSize(600, 400);
        // The title covers x 0 to 399 and y 0 to 299 of the 600 by 400 window, which leaves bare
        // window to its right and below it for the outside case.
        title->setGeometry(0, 0, 400, 300);
        button->setGeometry(10, 10, 80, 30);
        pass_through->setGeometry(100, 10, 120, 120);
        // In title coordinates this child covers x 110 to 149 and y 20 to 59, so a good part of
        // pass_through stays uncovered and can be hit by itself.
        inside_pass_through->setGeometry(10, 10, 40, 40);
        hidden->setGeometry(250, 10, 60, 60);
        plain->setGeometry(250, 200, 60, 60);
        window.show();
        // An explicit hide() keeps the label in the tree with its geometry, but hit testing skips
        // it.
        hidden->hide();
    }

    // isDragArea() takes global positions, so the result depends on where the window is at the
    // moment of the call.
    QPoint onTitle(const QPoint &local) const { return title->mapToGlobal(local); }
    QPoint centreOf(const QWidget *widget) const
    {
        return widget->mapToGlobal(widget->rect().center());
    }
};

// The launcher's own arrangement: the form on a frameless window, as the controller sets it up.
struct LauncherFixture {
    FramelessWindow window;
    WTLauncher form;

    LauncherFixture()
    {
        // setupUi() has to come first: it creates the widgets that the calls below hand to the
        // window.
        form.setupUi(&window);
        window.applyFramelessStyle();
        window.setTitleWidget(form.launcher_window);
        window.addPassThroughWidget(form.frame_quill_news);
    }
    QPoint global(const QPoint &local) const { return form.launcher_window->mapToGlobal(local); }
    // Shown with its top-left corner at `position`, for the tests that move it.
    bool shown_at(const QPoint &position)
    {
        // Returns false if the window is not exposed before the timeout, so callers wrap the call
        // in QVERIFY.
        window.move(position);
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
};

} // namespace

// Qt Test runs the private slots in order of declaration. A slot ending in _data is not a test; it
// supplies the rows for the slot of the same name. The tests build their own windows, so no state
// passes between them.
class TestFramelessWindow : public QObject {
    Q_OBJECT

private slots:
    void metaObjectLayout();
    void noTitleWidgetMeansNoDragArea();
    void dragAreaRule_data();
    void dragAreaRule();
    void destroyedTitleWidgetIsForgotten();
    void replacedTitleWidgetSurvivesEarlierOnesDestruction();
    void launcherDragArea_data();
    void launcherDragArea();
    void applyFramelessStyleKeepsVisibility_data();
    void applyFramelessStyleKeepsVisibility();
    void dragOnBackgroundMovesWindow();
    void clickOnBackgroundMovesNothing();
    void pressOnButtonReachesButton();
};

void TestFramelessWindow::metaObjectLayout()
{
    const QMetaObject &meta = FramelessWindow::staticMetaObject;
    QCOMPARE(meta.className(), "FramelessWindow");
    QCOMPARE(meta.superClass(), &QMainWindow::staticMetaObject);
    // methodCount() includes inherited methods and methodOffset() is the index of the first one
    // the class adds, so the difference counts its own. A new signal, slot or invokable method in
    // FramelessWindow changes this number and may shift the indices used below.
    QCOMPARE(meta.methodCount() - meta.methodOffset(), 2);
    // Equal count and offset mean that the class declares no properties of its own.
    QCOMPARE(meta.propertyCount(), meta.propertyOffset());

    const QMetaMethod first = meta.method(meta.methodOffset());
    QCOMPARE(first.methodSignature(), QByteArray("onTitleBarDestroyed()"));
    QCOMPARE(first.methodType(), QMetaMethod::Slot);
    QCOMPARE(first.access(), QMetaMethod::Private);
    const QMetaMethod second = meta.method(meta.methodOffset() + 1);
    QCOMPARE(second.methodSignature(), QByteArray("showFullScreen()"));
    QCOMPARE(second.methodType(), QMetaMethod::Slot);
    QCOMPARE(second.access(), QMetaMethod::Public);

    FramelessWindow window;
    // qt_metacast() compares class names up the inheritance chain and returns null for a name that
    // is not in it.
    QCOMPARE(window.qt_metacast("FramelessWindow"), static_cast<void *>(&window));
    QCOMPARE(window.qt_metacast("QMainWindow"), static_cast<void *>(&window));
    QCOMPARE(window.qt_metacast("LauncherWindow"), nullptr);
}

void TestFramelessWindow::noTitleWidgetMeansNoDragArea()
{
    TitleFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // The point (300, 150) lies in the title but clear of its children, so only the title setting
    // decides the answer here.
    QVERIFY(!f.window.isDragArea(f.onTitle(QPoint(300, 150))));
    f.window.setTitleWidget(f.title);
    QVERIFY(f.window.isDragArea(f.onTitle(QPoint(300, 150))));
    f.window.setTitleWidget(nullptr);
    QVERIFY(!f.window.isDragArea(f.onTitle(QPoint(300, 150))));
}

// The rows name a spot instead of giving its position, because global positions exist only once
// the test has built and shown its fixture. The caption column is the answer expected from
// isDragArea().
void TestFramelessWindow::dragAreaRule_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("caption");

    QTest::newRow("empty spot") << "empty" << true;
    QTest::newRow("title's bottom-right corner counts as inside") << "corner" << true;
    QTest::newRow("just outside the title, inside the window") << "outside" << false;
    QTest::newRow("push button") << "button" << false;
    QTest::newRow("plain label") << "plain" << false;
    QTest::newRow("pass-through widget") << "pass_through" << true;
    QTest::newRow("child of a pass-through widget") << "inside_pass_through" << false;
    QTest::newRow("under a hidden child") << "hidden" << true;
}

void TestFramelessWindow::dragAreaRule()
{
    QFETCH(QString, where);
    QFETCH(bool, caption);

    TitleFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.window.setTitleWidget(f.title);
    f.window.addPassThroughWidget(f.pass_through);

    // The title is 400 by 300, so (399, 299) is its last pixel and (400, 150) is one past its
    // right edge. The point (200, 110) is inside pass_through, which ends at (219, 129), but
    // beyond its child, which ends at (149, 59). The point (280, 40) falls within the hidden
    // label.
    const QHash<QString, QPoint> points = {
        {"empty", f.onTitle(QPoint(300, 150))},
        {"corner", f.onTitle(QPoint(399, 299))},
        {"outside", f.onTitle(QPoint(400, 150))},
        {"button", f.centreOf(f.button)},
        {"plain", f.centreOf(f.plain)},
        {"pass_through", f.onTitle(QPoint(200, 110))},
        {"inside_pass_through", f.centreOf(f.inside_pass_through)},
        {"hidden", f.onTitle(QPoint(280, 40))}};
    // value() returns a default point for an unknown key, so a misspelt row would otherwise test
    // the wrong spot.
    QVERIFY(points.contains(where));
    QCOMPARE(f.window.isDragArea(points.value(where)), caption);
}

void TestFramelessWindow::destroyedTitleWidgetIsForgotten()
{
    TitleFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.window.setTitleWidget(f.title);
    // Taken before the deletion, since the title can no longer map coordinates afterwards.
    const QPoint spot = f.onTitle(QPoint(300, 150));
    QVERIFY(f.window.isDragArea(spot));

    // Deleting the title also removes it from its parent, so the fixture does not delete it twice.
    // From here on the fixture's pointers to the title and its children dangle and must not be
    // used.
    delete f.title;
    // Run under the address sanitizer (WT_SANITIZE), a dangling title widget would show here.
    QVERIFY(!f.window.isDragArea(spot));
}

void TestFramelessWindow::replacedTitleWidgetSurvivesEarlierOnesDestruction()
{
    TitleFixture f;
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    auto *earlier = new QWidget(f.central);
    f.window.setTitleWidget(earlier);
    f.window.setTitleWidget(f.title);

    // The window must tell which widget was destroyed: dropping the title whenever any former one
    // dies would lose the current one.
    delete earlier;
    QVERIFY(f.window.isDragArea(f.onTitle(QPoint(300, 150))));
}

// Points are in the coordinates of launcher_window. The widget column holds the object name
// expected under the point, empty where only the background is there. Rows for the update panel
// hide the play button first.
void TestFramelessWindow::launcherDragArea_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<bool>("hidePlay");
    QTest::addColumn<bool>("caption");

    QTest::newRow("background") << QString() << QPoint(700, 300) << false << true;
    QTest::newRow("news picture") << "frame_quill_news" << QPoint(200, 200) << false << true;
    QTest::newRow("play") << "push_button_play" << QPoint(200, 450) << false << false;
    QTest::newRow("website") << "push_button_website" << QPoint(100, 510) << false << false;
    QTest::newRow("settings") << "push_button_settings" << QPoint(220, 510) << false << false;
    QTest::newRow("discord") << "push_button_discord" << QPoint(340, 510) << false << false;
    QTest::newRow("minimize") << "push_button_minimize" << QPoint(866, 30) << false << false;
    QTest::newRow("close") << "push_button_close" << QPoint(916, 30) << false << false;
    QTest::newRow("launcher version")
        << "label_launcher_version" << QPoint(900, 510) << false << false;
    QTest::newRow("game version") << "label_game_version" << QPoint(900, 530) << false << false;
    QTest::newRow("update panel") << "frame_update" << QPoint(30, 420) << true << false;
    QTest::newRow("status") << "label_status" << QPoint(230, 440) << true << false;
    QTest::newRow("progress bar") << "progress_bar_update" << QPoint(230, 465) << true << false;
}

void TestFramelessWindow::launcherDragArea()
{
    QFETCH(QString, widget);
    QFETCH(QPoint, point);
    QFETCH(bool, hidePlay);
    QFETCH(bool, caption);

    LauncherFixture f;
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // Must precede childAt(), which ignores hidden widgets.
    f.form.push_button_play->setVisible(!hidePlay);

    // The point really lies on the widget the row names.
    QWidget *hit = f.form.launcher_window->childAt(point);
    // Guards the table against layout changes: if a widget moves in the form, the row fails here
    // and does not go on to check some other widget.
    QCOMPARE(hit ? hit->objectName() : QString(), widget);
    QCOMPARE(f.window.isDragArea(f.global(point)), caption);
}

void TestFramelessWindow::applyFramelessStyleKeepsVisibility_data()
{
    QTest::addColumn<bool>("shown");
    QTest::newRow("hidden stays hidden") << false;
    QTest::newRow("shown ends shown") << true;
}

void TestFramelessWindow::applyFramelessStyleKeepsVisibility()
{
    QFETCH(bool, shown);

    FramelessWindow window;
    WTLauncher form;
    form.setupUi(&window);
    if (shown) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }

    // Changing the window flags of a visible widget hides it in Qt, so the shown row proves that
    // the window is shown again, and the hidden row that it is not shown needlessly.
    window.applyFramelessStyle();

    QCOMPARE(window.isVisible(), shown);
    const Qt::WindowFlags flags = window.windowFlags();
    QVERIFY(flags.testFlag(Qt::Window));
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes make the window fixed at 950 by 539.
    QCOMPARE(window.minimumSize(), QSize(950, 539));
    QCOMPARE(window.maximumSize(), QSize(950, 539));
    QCOMPARE(window.height(), 539);
}

void TestFramelessWindow::dragOnBackgroundMovesWindow()
{
#ifdef Q_OS_WIN
    QSKIP("On Windows the native hit test moves the window");
#endif
    LauncherFixture f;
    QVERIFY(f.shown_at({100, 80}));
    // The native window exists once the widget has been shown. Events sent to it pass through Qt's
    // own dispatch to the widget under the pointer.
    QWindow *native = f.window.windowHandle();
    const QPoint start = f.window.pos();

    // The offscreen platform has no window manager to hand the move to, so the window follows
    // the pointer itself.
    const QPoint background(700, 300);
    QTest::mousePress(native, Qt::LeftButton, {}, background);
    QTest::mouseMove(native, background + QPoint(30, 20));
    // With the window at (100, 80) the press is at global (800, 380) and the move ends at (830,
    // 400). The window goes to (130, 100), which puts the pointer at (700, 300) in window
    // coordinates again. The comparison retries because the move may take effect only after events
    // are processed.
    QTRY_COMPARE(f.window.pos(), start + QPoint(30, 20));
    // The window followed the pointer, so in window coordinates the pointer is back where it
    // was pressed.
    QTest::mouseRelease(native, Qt::LeftButton, {}, background);
    QCOMPARE(f.window.pos(), start + QPoint(30, 20));

    // After the release, moving the pointer moves nothing.
    QTest::mouseMove(native, background + QPoint(50, 60));
    QCOMPARE(f.window.pos(), start + QPoint(30, 20));
}

void TestFramelessWindow::clickOnBackgroundMovesNothing()
{
#ifdef Q_OS_WIN
    QSKIP("On Windows the native hit test moves the window");
#endif
    LauncherFixture f;
    QVERIFY(f.shown_at({100, 80}));
    QWindow *native = f.window.windowHandle();
    const QPoint start = f.window.pos();

    // A hand that clicks shakes a little; less than the drag distance is still a click.
    const QPoint background(700, 300);
    // Half the distance stays below the threshold; a distance of 10, for instance, gives 5.
    // Integer division turns 1 into 0, which would test no movement at all, hence the check below.
    const int shake = QGuiApplication::styleHints()->startDragDistance() / 2;
    QVERIFY(shake > 0);
    QTest::mousePress(native, Qt::LeftButton, {}, background);
    QTest::mouseMove(native, background + QPoint(shake, 0));
    QTest::mouseRelease(native, Qt::LeftButton, {}, background + QPoint(shake, 0));
    QCOMPARE(f.window.pos(), start);

    // This move is far longer than the shake, so it would drag the window if the release had left
    // the press remembered.
    QTest::mouseMove(native, background + QPoint(50, 60));
    QCOMPARE(f.window.pos(), start);
}

void TestFramelessWindow::pressOnButtonReachesButton()
{
#ifdef Q_OS_WIN
    QSKIP("On Windows the native hit test moves the window");
#endif
    LauncherFixture f;
    QVERIFY(f.shown_at({100, 80}));
    QWindow *native = f.window.windowHandle();
    const QPoint start = f.window.pos();
    // The spy must be connected before the press to count the click.
    QSignalSpy clicked(f.form.push_button_website, &QPushButton::clicked);

    const QPoint website(100, 510);
    QTest::mousePress(native, Qt::LeftButton, {}, website);
    QVERIFY(f.form.push_button_website->isDown());
    QTest::mouseMove(native, website + QPoint(5, 3));
    // The release is still on the button after the small shift, which QPushButton needs in order
    // to emit clicked().
    QTest::mouseRelease(native, Qt::LeftButton, {}, website + QPoint(5, 3));

    QCOMPARE(f.window.pos(), start);
    QCOMPARE(clicked.count(), 1);
}

// Creates the QApplication that widgets need. The moc output is included below because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestFramelessWindow)
#include "tst_frameless_window.moc"
