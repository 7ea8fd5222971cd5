// The launcher form, built on a plain main window: tree, geometry, styles, texts and pictures.
#include "window/form_geometry.h"
#include "window/wtlauncher_form.h"

#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

namespace {

// A stand-in for the launcher window that only counts the clicks bound by name.
class FormHost : public QMainWindow {
    Q_OBJECT
public:
    // Object names in click order, one entry per slot call. A slot wired twice would add its name
    // twice, and an unwired one would add none, so either shows when buttonsReachSlotsByName
    // compares the whole list.
    QStringList clicked;

public slots:
    // These slots are found through Qt's on_<object name>_<signal> pattern, so the name must match
    // the button's object name to the letter. They are declared as slots in a Q_OBJECT class
    // because the lookup goes through the meta-object.
    void on_push_button_close_clicked() { clicked << QStringLiteral("push_button_close"); }
    void on_push_button_minimize_clicked() { clicked << QStringLiteral("push_button_minimize"); }
    void on_push_button_play_clicked() { clicked << QStringLiteral("push_button_play"); }
    void on_push_button_website_clicked() { clicked << QStringLiteral("push_button_website"); }
    void on_push_button_settings_clicked() { clicked << QStringLiteral("push_button_settings"); }
    void on_push_button_discord_clicked() { clicked << QStringLiteral("push_button_discord"); }
};

// The comparison in styleSheets is exact, so the order of the blocks, the four-space indents and
// the missing newline after the last brace all count. The text is also the template from which
// buttonStyle derives the other five buttons' sheets.
const char PLAY_STYLE[] = "QPushButton#push_button_play:disabled {\n"
                          "    background-image: url(:/png/assets/buttons_Play_disabled.png);\n"
                          "}\n"
                          "\n"
                          "QPushButton#push_button_play {\n"
                          "    border: none;\n"
                          "    background-image: url(:/png/assets/buttons_Play_normal.png);\n"
                          "    background-repeat: none;\n"
                          "}\n"
                          "\n"
                          "QPushButton#push_button_play:hover {\n"
                          "    background-image: url(:/png/assets/buttons_Play_over.png);\n"
                          "}\n"
                          "\n"
                          "QPushButton#push_button_play:pressed {\n"
                          "    background-image: url(:/png/assets/buttons_Play_pressed.png);\n"
                          "}";

// Swaps the selector name and the picture stem in the Play sheet. With "push_button_close" and
// "Close", "#push_button_play:hover" becomes "#push_button_close:hover" and
// "buttons_Play_over.png" becomes "buttons_Close_over.png". The replacements are case-sensitive
// and neither pattern occurs in the other's text, so their order does not matter.
QString buttonStyle(const QString &object_name, const QString &stem)
{
    return QString::fromLatin1(PLAY_STYLE)
        .replace(QLatin1String("push_button_play"), object_name)
        .replace(QLatin1String("buttons_Play_"), QStringLiteral("buttons_%1_").arg(stem));
}

// Collects what stands between the parentheses of each url(...), in sheet order. The Play sheet
// gives four paths, the first being ":/png/assets/buttons_Play_disabled.png". A sheet without a
// url, such as one that only has rgb(67, 23, 23), gives an empty list.
QStringList resourceUrls(const QString &style_sheet)
{
    QStringList urls;
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("url\\(([^)]*)\\)")).globalMatch(style_sheet);
    while (it.hasNext())
        urls << it.next().captured(1);
    return urls;
}

// QImage's equality also compares the pixel format, so a grabbed picture must be brought to the
// format of the expected one before the two can be equal.
QImage premultiplied(const QImage &image)
{
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

class TestLauncherForm : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs init before and cleanup after each test function, and for data-driven ones
    // around each row, so every row starts with a newly built form and an empty click list.
    void init();
    void cleanup();

    void windowIsFixedAndNamed();
    void existingWindowNameIsKept();
    void childrenInStackingOrder();
    void childGeometry_data();
    void childGeometry();
    void labelsAndFonts_data();
    void labelsAndFonts();
    void styleSheets_data();
    void styleSheets();
    void texts();
    void progressBarShowsNoText();
    void everyPictureOfTheStylesResolves();
    void newsLabelShowsMiddleOfItsPicture();
    void buttonsReachSlotsByName();

private:
    // Owned by the fixture: created in init, deleted in cleanup, and null between tests.
    FormHost *host = nullptr;
    // Holds pointers into the widget tree under host and is usable only between init and cleanup,
    // since deleting host deletes those widgets.
    WTLauncher form;
};

void TestLauncherForm::init()
{
    host = new FormHost;
    // Starts from a fresh form, because the pointers of the previous one went away with the
    // previous host.
    form = WTLauncher();
    form.setupUi(host);
}

void TestLauncherForm::cleanup()
{
    // Takes the central widget and all its children along through Qt's parent ownership, so
    // nothing reached through form may be used after this.
    delete host;
    host = nullptr;
}

void TestLauncherForm::windowIsFixedAndNamed()
{
    // FormHost sets no object name itself, so this is the name setupUi gives to an unnamed window.
    // existingWindowNameIsKept covers the other case.
    QCOMPARE(host->objectName(), QStringLiteral("WTLauncher"));
    QCOMPARE(host->size(), QSize(950, 540));
    QCOMPARE(host->minimumSize(), QSize(950, 540));
    // With the minimum and maximum both at 950 by 540, the window has a single possible size.
    QCOMPARE(host->maximumSize(), QSize(950, 540));
    QCOMPARE(host->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(host->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(host->windowModality(), Qt::NonModal);
    QCOMPARE(host->windowTitle(), QStringLiteral("Wobbleton Launcher"));
    QCOMPARE(host->styleSheet(), QString());
    QVERIFY(!host->autoFillBackground());
    QCOMPARE(host->centralWidget(), form.launcher_window);

    // All nine images of the icon file reach the window icon.
    QList<QSize> sizes = host->windowIcon().availableSizes();
    // The comparison below depends on order, so the sizes are sorted first. The expected images
    // are square, so width alone orders them.
    std::sort(sizes.begin(), sizes.end(),
              [](const QSize &a, const QSize &b) { return a.width() < b.width(); });
    const QList<QSize> expected = {{16, 16}, {24, 24},   {32, 32},   {48, 48},  {64, 64},
                                   {96, 96}, {128, 128}, {192, 192}, {256, 256}};
    QCOMPARE(sizes, expected);
}

void TestLauncherForm::existingWindowNameIsKept()
{
    QMainWindow named;
    named.setObjectName(QStringLiteral("main"));
    WTLauncher other;
    other.setupUi(&named);
    QCOMPARE(named.objectName(), QStringLiteral("main"));
}

void TestLauncherForm::childrenInStackingOrder()
{
    // Qt stacks siblings in creation order; Play must lie above the update frame and its parts.
    QStringList names;
    // children() lists siblings from bottom to top and also holds objects that are not widgets,
    // hence the filter. A raise() or lower() in setupUi would change this order too.
    for (QObject *child : form.launcher_window->children()) {
        if (child->isWidgetType())
            names << child->objectName();
    }
    const QStringList expected = {
        "label_launcher_version", "label_game_version",  "push_button_minimize",
        "push_button_close",      "frame_update",        "label_status",
        "progress_bar_update",    "push_button_play",    "push_button_website",
        "push_button_settings",   "push_button_discord", "frame_quill_news"};
    QCOMPARE(names, expected);
    // The tree is flat: no child has widgets of its own.
    QCOMPARE(form.launcher_window->findChildren<QWidget *>().size(), expected.size());
}

// The expected rectangles come from the form_geometry constants, so the rows check that the form
// follows them; changing a constant moves the expectation with it. The class name must be the
// exact class, not a base of it.
void TestLauncherForm::childGeometry_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("fixedPolicy");

    QTest::newRow("launcher version") << "label_launcher_version"
                                      << "QLabel" << form_geometry::LAUNCHER_VERSION << true;
    QTest::newRow("game version") << "label_game_version"
                                  << "QLabel" << form_geometry::GAME_VERSION << true;
    QTest::newRow("minimize") << "push_button_minimize"
                              << "QPushButton" << form_geometry::MINIMIZE << true;
    QTest::newRow("close") << "push_button_close"
                           << "QPushButton" << form_geometry::CLOSE << true;
    QTest::newRow("update frame") << "frame_update"
                                  << "QWidget" << form_geometry::UPDATE_FRAME << true;
    QTest::newRow("status") << "label_status"
                            << "QLabel" << form_geometry::STATUS << true;
    // False in the last column concerns only the horizontal policy, which is Expanding here, as
    // QProgressBar sets it itself. The vertical policy is Fixed for all rows.
    QTest::newRow("progress bar keeps its policy")
        << "progress_bar_update"
        << "QProgressBar" << form_geometry::PROGRESS_BAR << false;
    QTest::newRow("play covers update frame") << "push_button_play"
                                              << "QPushButton" << form_geometry::PLAY << true;
    QTest::newRow("website one pixel higher") << "push_button_website"
                                              << "QPushButton" << form_geometry::WEBSITE << true;
    QTest::newRow("settings") << "push_button_settings"
                              << "QPushButton" << form_geometry::SETTINGS << true;
    QTest::newRow("discord") << "push_button_discord"
                             << "QPushButton" << form_geometry::DISCORD << true;
    QTest::newRow("news") << "frame_quill_news"
                          << "QLabel" << form_geometry::QUILL_NEWS << true;
}

void TestLauncherForm::childGeometry()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QRect, geometry);
    QFETCH(bool, fixedPolicy);

    // Pairs each object name with the form member of that name, so the checks below catch a member
    // that points at the wrong widget as well as a misnamed one.
    const QHash<QString, QWidget *> members = {
        {"label_launcher_version", form.label_launcher_version},
        {"label_game_version", form.label_game_version},
        {"push_button_minimize", form.push_button_minimize},
        {"push_button_close", form.push_button_close},
        {"frame_update", form.frame_update},
        {"label_status", form.label_status},
        {"progress_bar_update", form.progress_bar_update},
        {"push_button_play", form.push_button_play},
        {"push_button_website", form.push_button_website},
        {"push_button_settings", form.push_button_settings},
        {"push_button_discord", form.push_button_discord},
        {"frame_quill_news", form.frame_quill_news}};
    // A name missing from the table gives a null pointer, and QVERIFY then leaves the test before
    // it is dereferenced.
    QWidget *widget = members.value(name);
    QVERIFY(widget);
    QCOMPARE(widget->objectName(), name);
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    QCOMPARE(widget->parentWidget(), form.launcher_window);
    QCOMPARE(widget->windowType(), Qt::Widget);
    QCOMPARE(widget->geometry(), geometry);
    // Equal minimum and maximum sizes pin the widget, so even the progress bar with its Expanding
    // policy cannot grow.
    QCOMPARE(widget->minimumSize(), geometry.size());
    QCOMPARE(widget->maximumSize(), geometry.size());
    const QSizePolicy::Policy expected = fixedPolicy ? QSizePolicy::Fixed : QSizePolicy::Expanding;
    QCOMPARE(widget->sizePolicy().horizontalPolicy(), expected);
    QCOMPARE(widget->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(widget->sizePolicy().horizontalStretch(), 0);
    QCOMPARE(widget->sizePolicy().verticalStretch(), 0);
}

void TestLauncherForm::labelsAndFonts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<int>("alignment");

    // The whole flag value is compared. AlignRight alone is 2; with AlignVCenter added it would be
    // 130 and the row would fail.
    QTest::newRow("launcher version") << "label_launcher_version" << 10 << int(Qt::AlignRight);
    QTest::newRow("game version") << "label_game_version" << 10 << int(Qt::AlignRight);
    QTest::newRow("status") << "label_status" << 22 << int(Qt::AlignCenter);
}

void TestLauncherForm::labelsAndFonts()
{
    QFETCH(QString, name);
    QFETCH(int, pointSize);
    QFETCH(int, alignment);

    auto *label = form.launcher_window->findChild<QLabel *>(name);
    QVERIFY(label);
    // family() returns the family that was asked for, not the one the system found, so this holds
    // on a machine without Arial.
    QCOMPARE(label->font().family(), QStringLiteral("Arial"));
    QCOMPARE(label->font().pointSize(), pointSize);
    QVERIFY(label->font().bold());
    // Stricter than bold(), which is already true for any weight above medium.
    QCOMPARE(label->font().weight(), 75);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(int(label->alignment()), alignment);
    QVERIFY(label->wordWrap());
    QVERIFY(!label->autoFillBackground());
}

void TestLauncherForm::styleSheets_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("styleSheet");

    QTest::newRow("background")
        << "launcher_window"
        << "QWidget#launcher_window {\n    background-image: url(:/png/assets/background.png);\n}";
    QTest::newRow("launcher version") << "label_launcher_version"
                                      << "QLabel#label_launcher_version {\n    border: none;\n    "
                                         "background: none;\n    color: #000000;\n}";
    QTest::newRow("game version") << "label_game_version"
                                  << "QLabel#label_game_version {\n    border: none;\n    "
                                     "background: none;\n    color: #000000;\n}";
    QTest::newRow("update frame")
        << "frame_update"
        << "QWidget#frame_update {\n    background-image: url(:/png/assets/frame_update.png);\n}";
    QTest::newRow("status without last semicolon")
        << "label_status"
        << "QLabel#label_status {\n    border: none;\n    background: none;\n    color: #eaeaea\n}";
    QTest::newRow("progress bar")
        << "progress_bar_update"
        << "QProgressBar#progress_bar_update {\n    border: 1px solid transparent;\n    "
           "background: none;\n"
           "    background-color: rgb(67, 23, 23);\n}\n\nQProgressBar::chunk#progress_bar_update "
           "{\n"
           "    border: 1px solid transparent;\n    background-color: rgb(91, 179, 69);\n}";
    QTest::newRow("play") << "push_button_play" << QString::fromLatin1(PLAY_STYLE);
    QTest::newRow("minimize") << "push_button_minimize"
                              << buttonStyle("push_button_minimize", "Minimize");
    QTest::newRow("close") << "push_button_close" << buttonStyle("push_button_close", "Close");
    QTest::newRow("website") << "push_button_website"
                             << buttonStyle("push_button_website", "Website");
    QTest::newRow("settings") << "push_button_settings"
                              << buttonStyle("push_button_settings", "Settings");
    QTest::newRow("discord") << "push_button_discord"
                             << buttonStyle("push_button_discord", "Discord");
    // The news label gets its picture as a pixmap, not from a style sheet.
    QTest::newRow("news has none") << "frame_quill_news" << QString();
}

void TestLauncherForm::styleSheets()
{
    QFETCH(QString, name);
    QFETCH(QString, styleSheet);

    // findChild looks only below the widget it is called on, so launcher_window itself has to be
    // picked directly.
    QWidget *widget = name == QLatin1String("launcher_window")
                          ? form.launcher_window
                          : form.launcher_window->findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->styleSheet(), styleSheet);
}

void TestLauncherForm::texts()
{
    QCOMPARE(form.label_launcher_version->text(), QStringLiteral("Launcher Version"));
    QCOMPARE(form.label_game_version->text(), QStringLiteral("Game Version"));
    QCOMPARE(form.label_status->text(), QStringLiteral("Status"));
    for (QPushButton *button : form.launcher_window->findChildren<QPushButton *>())
        QVERIFY2(button->text().isEmpty(), qPrintable(button->objectName()));
    QCOMPARE(form.frame_quill_news->text(), QString());
    QCOMPARE(form.frame_quill_news->textFormat(), Qt::RichText);
    QCOMPARE(form.frame_quill_news->alignment(), Qt::AlignCenter);

    // A plain QWidget has no text property, so this reads a dynamic one. If it were unset,
    // toString() would still give an empty string; only the type check tells an empty text from
    // none.
    const QVariant frame_text = form.frame_update->property("text");
    QCOMPARE(frame_text.userType(), int(QMetaType::QString));
    QCOMPARE(frame_text.toString(), QString());
}

void TestLauncherForm::progressBarShowsNoText()
{
    QProgressBar *bar = form.progress_bar_update;
    QCOMPARE(bar->format(), QString());
    QVERIFY(!bar->isTextVisible());
    // A QProgressBar that was never given a value reports -1, so 0 means the form set it.
    QCOMPARE(bar->value(), 0);
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), 100);
    QCOMPARE(bar->alignment(), Qt::AlignCenter);
    QCOMPARE(bar->orientation(), Qt::Horizontal);
    QVERIFY(!bar->invertedAppearance());
}

void TestLauncherForm::everyPictureOfTheStylesResolves()
{
    // Each picture is as large as the widget that shows it (the news picture aside).
    int checked = 0;
    // findChildren leaves out the widget it starts from, so launcher_window, which carries the
    // background, is added in front.
    const QList<QWidget *> widgets =
        QList<QWidget *>{form.launcher_window} + form.launcher_window->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        for (const QString &url : resourceUrls(widget->styleSheet())) {
            const QImage picture(url);
            QVERIFY2(!picture.isNull(), qPrintable(url));
            QCOMPARE(picture.size(), widget->size());
            ++checked;
        }
    }
    // Guards against loops that find nothing and pass. The background and the update frame have
    // one picture each, and six buttons have four states each: 2 + 24 = 26.
    QCOMPARE(checked, 2 + 6 * 4);
}

void TestLauncherForm::newsLabelShowsMiddleOfItsPicture()
{
    // Clearing the text in retranslateUi must leave the picture in place.
    QLabel *news = form.frame_quill_news;
    QVERIFY(!news->pixmap(Qt::ReturnByValue).isNull());
    const QImage picture(QStringLiteral(":/png/assets/frame_quill_news.png"));
    QCOMPARE(picture.size(), QSize(455, 433));

    const QImage shown = premultiplied(news->grab().toImage());
    QCOMPARE(shown.size(), QSize(431, 401));
    // grab() lays the label over its window background colour; the picture's transparent
    // corners show that colour, as they show the launcher's background in the real window.
    QImage expected(431, 401, QImage::Format_ARGB32_Premultiplied);
    expected.fill(news->palette().color(QPalette::Window));
    QPainter painter(&expected);
    // The picture is larger than the label and centred, so equal strips are cut on opposite sides:
    // (455 - 431) / 2 = 12 columns left and right, (433 - 401) / 2 = 16 rows above and below.
    painter.drawImage(0, 0, picture, 12, 16, 431, 401);
    painter.end();
    QCOMPARE(shown, expected);
}

void TestLauncherForm::buttonsReachSlotsByName()
{
    // The test makes no connection itself, so a click reaches host only through what setupUi
    // wired.
    const QList<QPushButton *> buttons = {form.push_button_close,    form.push_button_minimize,
                                          form.push_button_play,     form.push_button_website,
                                          form.push_button_settings, form.push_button_discord};
    QStringList expected;
    for (QPushButton *button : buttons) {
        // The press and release are handled before this returns, so clicked is already up to date
        // and no event loop has to run.
        QTest::mouseClick(button, Qt::LeftButton);
        expected << button->objectName();
    }
    QCOMPARE(host->clicked, expected);
}

// Creates the QApplication before the test object, as widgets cannot exist without one.
QTEST_MAIN(TestLauncherForm)
#include "tst_launcher_form.moc"
