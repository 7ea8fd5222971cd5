#pragma once

#include <QString>
#include <QStringList>

// The standard tools doing each stage of an update, timed as whole processes.
namespace raw_tools {

// Wall time in seconds of `program` run to completion in `work_dir`, or -1 if it failed.
double run(const QString &program, const QStringList &arguments, const QString &work_dir);

// Fetches each `key`.bz2 below `base_url` into `out_dir` with one curl process. With
// `new_connection`, every request asks the server to close its connection afterwards, so each
// file pays for a connection of its own, as the launcher's do (curl still resumes its TLS
// session, as the launcher does); otherwise one connection carries them all.
double curl_fetch(const QString &base_url, const QStringList &keys, const QString &out_dir,
                  bool new_connection);

// Decodes every `key`.bz2 in `dir` into `key` (and deletes the archive) with bzip2 -d, as few
// processes as the command-line length allows.
double bzip2_decode(const QString &dir, const QStringList &keys);

// md5sum -c of `md5_list` in `dir`.
double md5sum_check(const QString &dir, const QString &md5_list);

} // namespace raw_tools
