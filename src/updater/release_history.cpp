#include "updater/release_history.h"

#include "core/manifest.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Written by launchers that kept one time for every key; read once as this key's, cut to the
// bound, so an upgrade neither forgets the history nor keeps a far-future time for ever.
const QString SHARED_NEWEST_KEY = QStringLiteral("releases/newest-accepted-published");

// Beside the launcher's other per-user state, named by the application like the game
// directory; a file path rather than QSettings' organisation lookup, which the launcher leaves
// unset.
QString settings_file()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/launcher.ini");
}

// One entry per release key: a launcher built for a new key (at a new URL) starts its own
// history instead of comparing with times that another key signed.
QString newest_key_for(const QByteArray &public_key_line)
{
    const QByteArray digest =
        QCryptographicHash::hash(public_key_line.trimmed(), QCryptographicHash::Sha256);
    return QStringLiteral("release-key-%1/newest-accepted-published")
        .arg(QString::fromLatin1(digest.toHex().left(16)));
}

QDateTime cut_to_bound(const QDateTime &time, const QDateTime &now)
{
    const QDateTime bound = now.addSecs(release_history::FUTURE_BOUND_SECONDS);
    return time.isValid() && time > bound ? bound : time;
}

} // namespace

namespace release_history {

QDateTime newest_accepted(const QByteArray &public_key_line, bool *readable)
{
    const QSettings store(settings_file(), QSettings::IniFormat);
    const bool read = store.status() == QSettings::NoError &&
                      (!QFileInfo::exists(settings_file()) || QFileInfo(settings_file()).isFile());
    if (readable)
        *readable = read;
    const QDateTime own =
        Manifest::parse_time(store.value(newest_key_for(public_key_line)).toString());
    if (own.isValid())
        return own;
    return cut_to_bound(Manifest::parse_time(store.value(SHARED_NEWEST_KEY).toString()),
                        QDateTime::currentDateTimeUtc());
}

bool remember_accepted(const QByteArray &public_key_line, const QDateTime &published,
                       const QDateTime &now)
{
    const QDateTime kept = cut_to_bound(published, now);
    bool readable = true;
    const QDateTime newest = newest_accepted(public_key_line, &readable);
    if (readable && newest.isValid() && kept <= newest)
        return true;
    QSettings store(settings_file(), QSettings::IniFormat);
    store.setValue(newest_key_for(public_key_line), Manifest::time_text(kept));
    store.sync();
    // Read back: QSettings reports some failures (a folder in the file's place) only as a value
    // that is not there.
    return store.status() == QSettings::NoError && readable &&
           newest_accepted(public_key_line) == kept;
}

} // namespace release_history
