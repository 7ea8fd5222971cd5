#pragma once

#include <QString>

// The launcher's side of each measurement, run in a process of its own so that the peak memory
// it reports is the updater's alone, and started the way the launcher starts: Qt's own event
// dispatcher unless "--glib" is given, the test CA trusted.
namespace roles {

// Installs the content below `base_url` into the empty game folder under `data_home` with the
// Updater (fetch_manifest, update_files) and prints one line:
//   "ok <total s> <download s> <extract s> <files> <VmHWM kB before> <VmHWM kB after>
//    <VmHWM kB once the manifest was processed> <total CPU s> <download CPU s>
//    <extract CPU s> <s from each file's last progress report to its extraction's start>"
// or "failed <message>". Download and extraction are told apart by the Updater's own signals:
// a file's extraction runs from extract_started() to extract_finished(), its download from the
// previous extraction's end to its own extraction's start. With `in_flight` above 1
// (Updater::set_downloads_in_flight) downloads and extractions overlap, and the download,
// extraction and last-report figures are -1: only the whole update is timed.
int install(const QString &base_url, const QString &data_home, int in_flight = 1);

// Checks an installed game folder under `data_home` against the manifest below `base_url`
// (fetch_manifest, which hashes every file) and prints "ok <s> <VmHWM kB> <CPU s>", or
// "failed ..." when any file would be fetched.
int verify(const QString &base_url, const QString &data_home);

} // namespace roles
