// What the window does when a button is pressed or the updater reports.

#include "window/launcher_window.h"

#include "core/constants.h"
#include "updater/updater.h"
#include "window/game_start.h"
#include "window/update_advice.h"
#include "window/wtlauncher_form.h"

#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QProcess>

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
    ui->push_button_play->setEnabled(false);
    ui->push_button_play->setVisible(false);
    ui->frame_update->setVisible(true);
    ui->progress_bar_update->setVisible(true);
    ui->label_status->setVisible(true);
    set_status(CHECKING_FOR_UPDATES_TEXT, 22);

    check_versions();

    // Once per window: a second press must not deliver every report twice.
    connect(updater, SIGNAL(download_error(int, const QString &)), this,
            SLOT(download_error(int, const QString &)), Qt::UniqueConnection);
    connect(updater, SIGNAL(download_progress(qint64, qint64, const QString &)), this,
            SLOT(download_progress(qint64, qint64, const QString &)), Qt::UniqueConnection);
    connect(updater, SIGNAL(another_update_running()), this, SLOT(another_update_running()),
            Qt::UniqueConnection);

    last_error.clear();
    if (!updater->update_files()) {
        show_update_failure();
        restore_controls();
        return;
    }

    QDir::setCurrent(updater->install_directory());
    QProcess game;
    if (!start_game(game, updater->install_directory())) {
        restore_controls();
        return;
    }
    hide();
    game.waitForFinished(-1);
    restore_controls();
    show();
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
    last_error = tr("Another launcher is updating the game right now. Press Play again once it "
                    "has finished.");
    set_status(last_error, 0);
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
}

// The status line lies under Play, which comes back as soon as the update has ended; the
// player reads the error in a box over the window, with the status line still showing it. The
// box holds the whole text (the status line may have shortened a long file name) and what to do.
void LauncherWindow::show_update_failure()
{
    if (last_error.isEmpty())
        return;
    QMessageBox box(QMessageBox::Warning, windowTitle(), last_error, QMessageBox::Ok, this);
    box.setInformativeText(advice_for_error(last_error_code, updater->last_failure_cause()));
    box.setWindowIcon(windowIcon());
    box.exec();
}
