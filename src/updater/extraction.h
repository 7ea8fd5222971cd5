#pragma once

#include <QString>

// Decodes the first bzip2 stream of the archive at `archive_path` into `target_path` and deletes
// the archive; throws DownloadError (902 target not writable, 903 archive not readable, 904
// not a whole archive or a short write). When `expected_md5` is a well-formed digest the
// decoded bytes must have it, or the archive counts as bad: a stale or mixed-up copy must never
// be installed as the current file. Runs on any thread; touches nothing but these two files.
void extract_first_stream(const QString &archive_path, const QString &target_path,
                          const QString &expected_md5);
