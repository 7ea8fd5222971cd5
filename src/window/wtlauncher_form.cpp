/*
 * Builds the launcher's fixed-size window in code: widgets at absolute positions, with pictures
 * and colours from style sheets. setupUi works from the outside in, first the window, then
 * launcher_window, then its children through the place helpers, and finishes by filling in texts
 * and connecting slots. An object name ties a widget to its style rule and its slots, so these
 * must change together. The helpers share one QSizePolicy object by reference. Qt parents own the
 * widgets, so the class's pointers delete nothing.
 */
#include "window/wtlauncher_form.h"

#include "window/form_geometry.h"
#include "window/form_texts.h"

#include <QCoreApplication>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QMainWindow>
#include <QMetaObject>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QSizePolicy>
#include <QVariant>
#include <QWidget>

namespace {

// A style sheet also reaches the children of the widget it is set on. The #launcher_window
// selector keeps the picture to that one widget; a bare QWidget rule would apply it to the labels
// and buttons too.
const char BACKGROUND_STYLE[] = "QWidget#launcher_window {\n"
                                "    background-image: url(:/png/assets/background.png);\n"
                                "}";

const char LAUNCHER_VERSION_STYLE[] = "QLabel#label_launcher_version {\n"
                                      "    border: none;\n"
                                      "    background: none;\n"
                                      "    color: #000000;\n"
                                      "}";

const char GAME_VERSION_STYLE[] = "QLabel#label_game_version {\n"
                                  "    border: none;\n"
                                  "    background: none;\n"
                                  "    color: #000000;\n"
                                  "}";

const char UPDATE_FRAME_STYLE[] = "QWidget#frame_update {\n"
                                  "    background-image: url(:/png/assets/frame_update.png);\n"
                                  "}";

// The colour has no closing semicolon; Qt's parser accepts the last declaration without one.
const char STATUS_STYLE[] = "QLabel#label_status {\n"
                            "    border: none;\n"
                            "    background: none;\n"
                            "    color: #eaeaea\n"
                            "}";

// The widget's own background is the empty part of the bar; ::chunk is the part that grows over it
// as the value rises.
const char PROGRESS_STYLE[] = "QProgressBar#progress_bar_update {\n"
                              "    border: 1px solid transparent;\n"
                              "    background: none;\n"
                              "    background-color: rgb(67, 23, 23);\n"
                              "}\n"
                              "\n"
                              "QProgressBar::chunk#progress_bar_update {\n"
                              "    border: 1px solid transparent;\n"
                              "    background-color: rgb(91, 179, 69);\n"
                              "}";

// Every button draws one picture per state and nothing else (no text, no border, no tiling);
// %1 is the object name and %2 the stem of its pictures.
const char BUTTON_STYLE_TEMPLATE[] =
    "QPushButton#%1:disabled {\n"
    "    background-image: url(:/png/assets/buttons_%2_disabled.png);\n"
    "}\n"
    "\n"
    "QPushButton#%1 {\n"
    "    border: none;\n"
    "    background-image: url(:/png/assets/buttons_%2_normal.png);\n"
    "    background-repeat: none;\n"
    "}\n"
    "\n"
    "QPushButton#%1:hover {\n"
    "    background-image: url(:/png/assets/buttons_%2_over.png);\n"
    "}\n"
    "\n"
    "QPushButton#%1:pressed {\n"
    "    background-image: url(:/png/assets/buttons_%2_pressed.png);\n"
    "}";

// Fills both markers in one call, so an inserted name is not itself searched for markers.
// "push_button_play" with "Play" gives rules for QPushButton#push_button_play and pictures such as
// buttons_Play_normal.png; the stem's capitals count, since resource paths are case-sensitive. In
// the template, :pressed stands after :hover because a pressed button is usually hovered too, and
// the later of two equally specific rules wins.
QString buttonStyle(const char *object_name, const char *stem)
{
    return QString::fromUtf8(BUTTON_STYLE_TEMPLATE)
        .arg(QLatin1String(object_name), QLatin1String(stem));
}

QFont versionFont()
{
    QFont font;
    font.setFamily(QStringLiteral("Arial"));
    font.setPointSize(10);
    font.setBold(true);
    // On Qt 5's weight scale 75 is QFont::Bold, the value setBold has just set.
    font.setWeight(75);
    return font;
}

QFont statusFont()
{
    QFont font;
    font.setFamily(QStringLiteral("Arial"));
    // Equal to STATUS_POINT_SIZE in window/status_line.h but written separately: a change to one
    // does not reach the other.
    font.setPointSize(22);
    font.setBold(true);
    font.setWeight(75);
    return font;
}

// One shared fixed policy, carrying over each target's own height-for-width flag.
void applyFixedPolicy(QSizePolicy &policy, QWidget *widget)
{
    // The policy object is shared between calls, so this flag has to be overwritten for each
    // widget before use; setSizePolicy stores a copy, and earlier widgets keep theirs.
    policy.setHeightForWidth(widget->sizePolicy().hasHeightForWidth());
    widget->setSizePolicy(policy);
}

// Equal minimum and maximum sizes pin a widget whatever its policy says, which is what holds the
// progress bar, and stop the user from resizing the window.
void fixSize(QWidget *widget, int width, int height)
{
    widget->setMinimumSize(QSize(width, height));
    widget->setMaximumSize(QSize(width, height));
}

// Makes a widget positioned relative to `parent`, which also owns and deletes it. The name is set
// here, before the callers' style sheets and connectSlotsByName depend on it.
template <typename Widget>
Widget *placeChild(QWidget *parent, const char *object_name, const QRect &geometry)
{
    auto *widget = new Widget(parent);
    widget->setObjectName(QString::fromUtf8(object_name));
    widget->setGeometry(geometry);
    return widget;
}

// Uses `object_name` for both the widget and its style rule, so the two cannot drift apart; `stem`
// has to match the picture files in the resources.
QPushButton *placeButton(QWidget *parent, QSizePolicy &policy, const char *object_name,
                         const char *stem, const QRect &geometry)
{
    auto *button = placeChild<QPushButton>(parent, object_name, geometry);
    applyFixedPolicy(policy, button);
    fixSize(button, geometry.width(), geometry.height());
    button->setStyleSheet(buttonStyle(object_name, stem));
    return button;
}

QLabel *placeVersionLabel(QWidget *parent, QSizePolicy &policy, const char *object_name,
                          const QRect &geometry, const char *style)
{
    auto *label = placeChild<QLabel>(parent, object_name, geometry);
    applyFixedPolicy(policy, label);
    fixSize(label, geometry.width(), geometry.height());
    label->setFont(versionFont());
    label->setStyleSheet(QString::fromUtf8(style));
    label->setTextFormat(Qt::PlainText);
    // With no vertical flag, this replaces the label's default vertical centring, so the text sits
    // at the top right.
    label->setAlignment(Qt::AlignRight);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Must run before anything uses the members, which are null until then. Meant for one call per
// form: another would build a second set of widgets and point the members at it.
void WTLauncher::setupUi(QMainWindow *window)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("WTLauncher"));
    window->setWindowModality(Qt::NonModal);
    window->resize(form_geometry::WINDOW);

    QSizePolicy fixed(QSizePolicy::Fixed, QSizePolicy::Fixed);
    fixed.setHorizontalStretch(0);
    fixed.setVerticalStretch(0);
    applyFixedPolicy(fixed, window);
    fixSize(window, form_geometry::WINDOW.width(), form_geometry::WINDOW.height());

    QIcon icon;
    icon.addFile(QStringLiteral(":/ico/assets/icon.ico"), QSize(), QIcon::Normal, QIcon::Off);
    window->setWindowIcon(icon);
    window->setAutoFillBackground(false);
    window->setStyleSheet(QString());

    // Made without placeChild because it needs no position: as the central widget it is laid out
    // by the main window.
    launcher_window = new QWidget(window);
    launcher_window->setObjectName(QStringLiteral("launcher_window"));
    applyFixedPolicy(fixed, launcher_window);
    fixSize(launcher_window, form_geometry::WINDOW.width(), form_geometry::WINDOW.height());
    launcher_window->setStyleSheet(QString::fromUtf8(BACKGROUND_STYLE));

    // Creation order is stacking order: Play covers the update frame and what lies on it.
    label_launcher_version =
        placeVersionLabel(launcher_window, fixed, "label_launcher_version",
                          form_geometry::LAUNCHER_VERSION, LAUNCHER_VERSION_STYLE);
    label_game_version = placeVersionLabel(launcher_window, fixed, "label_game_version",
                                           form_geometry::GAME_VERSION, GAME_VERSION_STYLE);
    push_button_minimize = placeButton(launcher_window, fixed, "push_button_minimize", "Minimize",
                                       form_geometry::MINIMIZE);
    push_button_close =
        placeButton(launcher_window, fixed, "push_button_close", "Close", form_geometry::CLOSE);

    // The status label, the bar and Play are siblings of this frame, not its children, so their
    // coordinates count from launcher_window and moving the frame does not move them.
    frame_update =
        placeChild<QWidget>(launcher_window, "frame_update", form_geometry::UPDATE_FRAME);
    applyFixedPolicy(fixed, frame_update);
    fixSize(frame_update, form_geometry::UPDATE_FRAME.width(),
            form_geometry::UPDATE_FRAME.height());
    frame_update->setStyleSheet(QString::fromUtf8(UPDATE_FRAME_STYLE));

    label_status = placeChild<QLabel>(launcher_window, "label_status", form_geometry::STATUS);
    applyFixedPolicy(fixed, label_status);
    fixSize(label_status, form_geometry::STATUS.width(), form_geometry::STATUS.height());
    label_status->setFont(statusFont());
    label_status->setAutoFillBackground(false);
    label_status->setStyleSheet(QString::fromUtf8(STATUS_STYLE));
    label_status->setTextFormat(Qt::PlainText);
    label_status->setAlignment(Qt::AlignCenter);
    label_status->setWordWrap(true);

    // The only child that keeps its own size policy.
    progress_bar_update = placeChild<QProgressBar>(launcher_window, "progress_bar_update",
                                                   form_geometry::PROGRESS_BAR);
    fixSize(progress_bar_update, form_geometry::PROGRESS_BAR.width(),
            form_geometry::PROGRESS_BAR.height());
    progress_bar_update->setValue(0);
    progress_bar_update->setAlignment(Qt::AlignCenter);
    progress_bar_update->setStyleSheet(QString::fromUtf8(PROGRESS_STYLE));
    progress_bar_update->setTextVisible(false);
    progress_bar_update->setOrientation(Qt::Horizontal);
    progress_bar_update->setInvertedAppearance(false);

    push_button_play =
        placeButton(launcher_window, fixed, "push_button_play", "Play", form_geometry::PLAY);
    push_button_website = placeButton(launcher_window, fixed, "push_button_website", "Website",
                                      form_geometry::WEBSITE);
    push_button_settings = placeButton(launcher_window, fixed, "push_button_settings", "Settings",
                                       form_geometry::SETTINGS);
    push_button_discord = placeButton(launcher_window, fixed, "push_button_discord", "Discord",
                                      form_geometry::DISCORD);

    // The picture is 24×32 pixels larger than the label; centring shows its middle, which lands
    // where it would if the whole picture were drawn at the window's top-left corner.
    frame_quill_news =
        placeChild<QLabel>(launcher_window, "frame_quill_news", form_geometry::QUILL_NEWS);
    applyFixedPolicy(fixed, frame_quill_news);
    fixSize(frame_quill_news, form_geometry::QUILL_NEWS.width(),
            form_geometry::QUILL_NEWS.height());
    frame_quill_news->setTextFormat(Qt::RichText);
    frame_quill_news->setPixmap(QPixmap(QStringLiteral(":/png/assets/frame_quill_news.png")));
    // Centring cuts half the surplus from each side: 12 pixels at the left and right, 16 at the
    // top and bottom. Created last, the label lies above any sibling it overlaps.
    frame_quill_news->setAlignment(Qt::AlignCenter);

    window->setCentralWidget(launcher_window);

    // Has to wait until all the widgets exist, since it writes to them through the members without
    // a check.
    retranslateUi(window);

    // Matches the names of the window's children to its slots: push_button_play's clicked signal
    // goes to on_push_button_play_clicked. It comes last because a child added later would not be
    // connected. The match happens at run time, so the compiler does not notice a renamed widget
    // or slot.
    QMetaObject::connectSlotsByName(window);
}

// Kept apart from the building so that it can run again after a language change. That also puts
// the labels back to "Launcher Version", "Game Version" and "Status", so values shown in them must
// then be set again.
void WTLauncher::retranslateUi(QMainWindow *window)
{
    window->setWindowTitle(
        QCoreApplication::translate("WTLauncher", form_texts::WINDOW_TITLE, nullptr));
    label_launcher_version->setText(
        QCoreApplication::translate("WTLauncher", "Launcher Version", nullptr));
    label_game_version->setText(QCoreApplication::translate("WTLauncher", "Game Version", nullptr));
    push_button_minimize->setText(QString());
    push_button_close->setText(QString());
    // A plain QWidget has no text property, so this only stores a dynamic one and draws nothing.
    frame_update->setProperty("text", QVariant(QString()));
    label_status->setText(QCoreApplication::translate("WTLauncher", "Status", nullptr));
    progress_bar_update->setFormat(QString());
    push_button_play->setText(QString());
    push_button_website->setText(QString());
    push_button_settings->setText(QString());
    push_button_discord->setText(QString());
    // Leaves the news picture in place: QLabel ignores setting the text it already has.
    frame_quill_news->setText(QString());
}
