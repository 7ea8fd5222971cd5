#pragma once

#include <QStringList>

// The single-instance files of the launcher that owns them are removed however its process
// ends: a normal return, exit() (the launcher-update prompt), or a termination signal. Without
// that they stay behind until the next launcher finds them stale.
namespace instance_files_cleanup {

// Arms the removal of `paths` at exit and on SIGTERM, SIGINT and SIGHUP. One set at a time.
void arm(const QStringList &paths);
// The files were removed in an orderly way (or belong to the next launcher now): nothing more
// to do at exit.
void disarm();

} // namespace instance_files_cleanup
