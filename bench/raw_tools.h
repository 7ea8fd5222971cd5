#pragma once

#include <QString>
#include <QStringList>

// The standard tools doing each stage of an update, timed as whole processes.
namespace raw_tools {

// Wall time and the CPU time (user + system, the process and whatever it waited for) of a
// finished run, in seconds; both -1 when it failed.
struct Timing {
    double wall = -1;
    double cpu = -1;
    bool ok() const { return wall >= 0 && cpu >= 0; }
};

// Adds two runs; failed when either failed.
Timing operator+(const Timing &a, const Timing &b);

// `program` run to completion in `work_dir`.
Timing run(const QString &program, const QStringList &arguments, const QString &work_dir);

// Fetches each `key`.bz2 below `base_url` into `out_dir` with one curl process. With
// `new_connection`, every request asks the server to close its connection afterwards, so each
// file pays for a connection of its own, as the launcher's do (curl still resumes its TLS
// session, as the launcher does); otherwise one connection carries them all.
Timing curl_fetch(const QString &base_url, const QStringList &keys, const QString &out_dir,
                  bool new_connection);

// Decodes every `key`.bz2 in `dir` into `key` (and deletes the archive) with bzip2 -d, as few
// processes as the command-line length allows.
Timing bzip2_decode(const QString &dir, const QStringList &keys);

// md5sum -c of `md5_list` in `dir`.
Timing md5sum_check(const QString &dir, const QString &md5_list);

} // namespace raw_tools
