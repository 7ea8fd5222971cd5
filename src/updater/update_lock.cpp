/*
 * Pairs the system's file lock with a record of unfinished downloads: acquire() takes the lock and
 * collects the keys the previous holder left, set_in_flight() then replaces that record as a run
 * proceeds, and destruction blanks it.
 */
#include "updater/update_lock.h"

#include "core/game_paths.h"
#include "updater/leftover_removal.h"

namespace {

// The keys of every archive in flight (16 at most) are far shorter; anything longer is not what
// a launcher wrote.
constexpr std::size_t IN_FLIGHT_LIMIT = 1024 * 1024;

} // namespace

UpdateLock::UpdateLock(const QString &game_dir)
    : path(game_dir + QLatin1Char('/') + QLatin1String(game_paths::UPDATE_LOCK_NAME))
{
}

UpdateLock::~UpdateLock()
{
    // Without the lock, the record may be another launcher's and must stay.
    if (file.is_held())
        file.write(std::string());
}

UpdateLock::Outcome UpdateLock::acquire()
{
    native_lock::Outcome outcome = file.acquire(path.toStdString());
    if (outcome == native_lock::Outcome::NotAFile) {
        if (!remove_leftover(path))
            return Outcome::Blocked;
        outcome = file.acquire(path.toStdString());
        if (outcome == native_lock::Outcome::NotAFile)
            return Outcome::Blocked;
    }
    switch (outcome) {
    case native_lock::Outcome::Held:
        break;
    case native_lock::Outcome::Busy:
        return Outcome::HeldElsewhere;
    // NotAFile has already returned above, so it never lands here.
    default:
        return Outcome::Unavailable;
    }
    const std::string content = file.read(IN_FLIGHT_LIMIT);
    const QString recorded = QString::fromUtf8(content.data(), int(content.size()));
    previous_in_flight.clear();
    for (const QString &key : recorded.split(QLatin1Char('\n'))) {
        // Splitting an empty record still yields one empty string, which must not become a key.
        if (!key.trimmed().isEmpty())
            previous_in_flight << key;
    }
    // Blanked only after the keys are copied, or left_behind() would lose them.
    file.write(std::string());
    return Outcome::Held;
}

void UpdateLock::set_in_flight(const QStringList &keys)
{
    file.write(keys.join(QLatin1Char('\n')).toStdString());
}
