#pragma once

// Users of the form reach the widgets through its members, so it brings their classes along.
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

// The launcher's form: the fixed 950×540 window, its background and twelve widgets at absolute
// positions. The window controller reaches the widgets through these members, and Qt binds the
// controller's slots to the buttons by their object names, so every name here is load-bearing.
class WTLauncher {
public:
    QWidget *launcher_window = nullptr;
    QLabel *label_launcher_version = nullptr;
    QLabel *label_game_version = nullptr;
    QPushButton *push_button_minimize = nullptr;
    QPushButton *push_button_close = nullptr;
    QWidget *frame_update = nullptr;
    QLabel *label_status = nullptr;
    QProgressBar *progress_bar_update = nullptr;
    QPushButton *push_button_play = nullptr;
    QPushButton *push_button_website = nullptr;
    QPushButton *push_button_settings = nullptr;
    QPushButton *push_button_discord = nullptr;
    QLabel *frame_quill_news = nullptr;

    // Builds the widget tree on `window` and binds its on_<object name>_clicked slots.
    void setupUi(QMainWindow *window);
    void retranslateUi(QMainWindow *window);
};
