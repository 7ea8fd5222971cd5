// What the window does when a button is pressed or the updater reports.

#include "window/launcher_window.h"

#include "core/constants.h"
#include "updater/updater.h"
#include "window/game_start.h"
#include "window/play_notices.h"
#include "window/update_advice.h"
#include "window/wtlauncher_form.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QWindow>

#include <climits>

void LauncherWindow::on_push_button_close_clicked()
{
    close();
}

void LauncherWindow::on_push_button_minimize_clicked()
{
    showMinimized();
}

void LauncherWindow::on_push_button_play_clicked()
{
    show_checking();

    // The check just before found no server: one more look, but a short one, so that a server
    // that came back is still used and the installed game starts at once when it did not.
    if (!server_reached) {
        updater->set_manifest_timeout(QUICK_RECHECK_MS);
        updater->set_manifest_deadline(QUICK_RECHECK_MS);
    }
    const bool reached = check_versions();
    updater->set_manifest_timeout(MANIFEST_TIMEOUT_MS);
    updater->set_manifest_deadline(MANIFEST_DEADLINE_MS);
    note_check(reached);

    // Once per window: a second press must not deliver every report twice.
    connect(updater, SIGNAL(download_error(int, const QString &)), this,
            SLOT(download_error(int, const QString &)), Qt::UniqueConnection);
    connect(updater, SIGNAL(download_progress(qint64, qint64, const QString &)), this,
            SLOT(download_progress(qint64, qint64, const QString &)), Qt::UniqueConnection);
    connect(updater, SIGNAL(another_update_running()), this, SLOT(another_update_running()),
            Qt::UniqueConnection);

    last_error.clear();
    another_launcher_busy = false;
    if (!updater->update_files()) {
        show_update_failure();
        restore_controls();
        return;
    }

    // Off the screen before the game starts, and carried out now: the window system hides a
    // window (Wine: unmaps it) only when this process next reads its events, and none are read
    // while the game runs, nor while the system starts it.
    hide();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QProcess game;
    const GameStart start = start_game(game, updater->install_directory());
    if (start.outcome != GameStart::Outcome::Started) {
        // A Play that ends without the game must never end without a word.
        const PlayNotice notice =
            game_not_started(start, game_executable(updater->install_directory()), server_reached,
                             updater->last_fetch_cause());
        set_status(notice.status, 0);
        come_back_after_the_game();
        show_notice(notice);
        restore_controls();
        return;
    }
    emit game_running(true);
    game.waitForFinished(-1);
    emit game_running(false);
    restore_controls();
    come_back_after_the_game();
}

void LauncherWindow::on_push_button_website_clicked()
{
    QDesktopServices::openUrl(QUrl(settings.website_url, QUrl::TolerantMode));
}

void LauncherWindow::on_push_button_settings_clicked() {}

void LauncherWindow::on_push_button_discord_clicked()
{
    QDesktopServices::openUrl(QUrl(settings.chat_invite_url, QUrl::TolerantMode));
}

void LauncherWindow::download_error(int error_code, const QString &error_string)
{
    last_error = QString::number(error_code) + QStringLiteral(": ") + error_string;
    last_error_code = error_code;
    set_status(last_error, 0);
    // A full green bar beside an error would say the file arrived; an empty one says nothing
    // more than the text does.
    QProgressBar *bar = ui->progress_bar_update;
    bar->setRange(0, 100);
    bar->setValue(0);
}

void LauncherWindow::download_progress(qint64 bytes_read, qint64 bytes_total, const QString &status)
{
    set_status(status, 0);
    QProgressBar *bar = ui->progress_bar_update;
    if (bytes_total < 0) {
        // Size not known yet: a busy bar rather than a made-up fraction.
        bar->setRange(0, 0);
        return;
    }
    // The bar counts in int; halve both counts until the total fits, keeping the fraction.
    while (bytes_total > INT_MAX) {
        bytes_total /= 2;
        bytes_read /= 2;
    }
    bar->setMaximum(static_cast<int>(bytes_total));
    bar->setValue(static_cast<int>(bytes_read));
}

void LauncherWindow::another_update_running()
{
    another_launcher_busy = true;
    set_status(another_launcher_updating_status(), 0);
}

// Play's button gives way to the update panel. The keyboard focus leaves it first: Qt would
// hand it to the next button, and a Space meant for Play would open the website. It rests on
// the progress bar, which a screen reader names and reads the progress of; keys do nothing there.
void LauncherWindow::show_checking()
{
    ui->progress_bar_update->setVisible(true);
    ui->progress_bar_update->setFocus();
    ui->push_button_play->setEnabled(false);
    ui->push_button_play->setVisible(false);
    ui->frame_update->setVisible(true);
    ui->progress_bar_update->setVisible(true);
    ui->label_status->setVisible(true);
    label_notice->setVisible(false);
    set_status(CHECKING_FOR_UPDATES_TEXT, 22);
}

void LauncherWindow::restore_controls()
{
    ui->push_button_play->setEnabled(true);
    ui->push_button_play->setVisible(true);
    ui->frame_update->setVisible(false);
    ui->progress_bar_update->setVisible(false);
    ui->label_status->setVisible(false);
    ui->progress_bar_update->setMaximum(100);
    ui->progress_bar_update->setValue(-1);
    label_notice->setVisible(!label_notice->text().isEmpty());
    // Play takes the focus back, unless the player has moved it to another button meanwhile.
    if (!qobject_cast<QPushButton *>(focusWidget()))
        ui->push_button_play->setFocus();
}

// Shown normally and in front when the game ends, even if the player had minimized the launcher
// before: they come back to it for the next Play.
void LauncherWindow::come_back_after_the_game()
{
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    // On X11 a minimize leaves "start iconified" in the window's hints, and Qt keeps it there
    // when the window manager restores the window: mapped again after the game, the window would
    // come back minimized. Any change of state while hidden writes the hints anew; the window
    // manager ignores the rest of it for a window it does not manage.
    if (QWindow *native = windowHandle();
        native && isHidden() && QGuiApplication::platformName() == QLatin1String("xcb")) {
        native->setWindowStates(Qt::WindowMaximized);
        native->setWindowStates(Qt::WindowNoState);
    }
    show();
    raise();
    activateWindow();
}

// The status line lies under Play, which comes back as soon as the update has ended; the
// player reads the error in a box over the window, with the status line still showing it. The
// box holds the whole text (the status line may have shortened a long file name) and what to do.
void LauncherWindow::show_update_failure()
{
    if (another_launcher_busy)
        show_notice(another_launcher_updating());
    else if (!last_error.isEmpty())
        show_notice({last_error, advice_for_error(last_error_code, updater->last_failure_cause()),
                     last_error});
}

void LauncherWindow::show_notice(const PlayNotice &notice)
{
    QMessageBox box(QMessageBox::Warning, windowTitle(), notice.text, QMessageBox::Ok, this);
    box.setInformativeText(notice.advice);
    box.setWindowIcon(windowIcon());
    box.exec();
}
