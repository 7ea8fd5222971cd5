#pragma once

#include <QString>

// The two helper processes of the benchmark. Each runs in a process of its own, so that the
// peak memory the update run reports is the updater's alone, never the server's.
namespace roles {

// Serves every file below `dir` over HTTPS at its relative path, prints "port N" and runs until
// killed.
int serve(const QString &dir);

// Runs the launcher's update in a fresh game directory against `base_url` and prints one line:
// "ok <seconds> <bytes written> <VmHWM kB before> <VmHWM kB after>", or "failed <message>".
int update(const QString &base_url);

} // namespace roles
