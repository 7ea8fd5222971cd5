#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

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

// Several kept-alive fetchers side by side, each a shell running one curl process over its own
// share of the keys and, once it has them, bzip2 -d and md5sum -c of that share, while the
// other shares may still be downloading.
struct Parallel {
    double fetched_wall = -1; // until the last curl ended
    Timing total;             // until the last md5sum ended; the CPU time of all of them
    bool ok() const { return fetched_wall >= 0 && total.ok(); }
};

// Fetches each share with a curl of its own into `out_dir`, all at once, then decodes and
// checks each share against the lines of `md5_list` that name its keys.
Parallel parallel_fetch_decode(const QString &base_url, const QVector<QStringList> &shares,
                               const QString &md5_list, const QString &out_dir);

} // namespace raw_tools
