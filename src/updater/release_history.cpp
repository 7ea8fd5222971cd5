#include "updater/release_history.h"

#include "core/manifest.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

const QString NEWEST_ACCEPTED_KEY = QStringLiteral("releases/newest-accepted-published");

// Beside the launcher's other per-user state, named by the application like the game
// directory; a file path rather than QSettings' organisation lookup, which the launcher leaves
// unset.
QString settings_file()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/launcher.ini");
}

} // namespace

namespace release_history {

QDateTime newest_accepted()
{
    const QSettings store(settings_file(), QSettings::IniFormat);
    return Manifest::parse_time(store.value(NEWEST_ACCEPTED_KEY).toString());
}

void remember_accepted(const QDateTime &published)
{
    const QDateTime newest = newest_accepted();
    if (newest.isValid() && published <= newest)
        return;
    QSettings store(settings_file(), QSettings::IniFormat);
    store.setValue(NEWEST_ACCEPTED_KEY, Manifest::time_text(published));
    store.sync();
}

} // namespace release_history
