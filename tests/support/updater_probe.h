#pragma once

#include "updater.h"

#include <deque>

// White-box access to an Updater for the tests: its queue and counters, and the steps that the
// update loop runs, called one at a time.
class UpdaterProbe {
public:
    static const std::deque<QString> &queue(const Updater &u) { return u.file_queue; }
    static std::deque<QString> &queue(Updater &u) { return u.file_queue; }
    static unsigned int file_index(const Updater &u) { return u.file_index; }
    static unsigned int file_count(const Updater &u) { return u.file_count; }
    static void set_counters(Updater &u, unsigned int index, unsigned int count)
    {
        u.file_index = index;
        u.file_count = count;
    }
    static void process_manifest(Updater &u, const QByteArray &data) { u.process_manifest(data); }
    static void download_file(Updater &u, const QString &name) { u.download_file(name); }
    static void extract_archive(Updater &u, const QString &archive, const QString &target,
                                const QString &expected_md5 = QString())
    {
        u.extract_archive(archive, target, expected_md5);
    }
    static void downloadProgress(Updater &u, qint64 read, qint64 total)
    {
        u.downloadProgress(read, total);
    }
    static bool holds_download(const Updater &u) { return u.archive_file || u.reply; }
};
