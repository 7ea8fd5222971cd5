#pragma once

#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <functional>

// Counters that worker threads bump and the progress line reads.
struct WorkCounters {
    std::atomic<int> files_done{0};
    std::atomic<qint64> bytes_done{0};
};

// A one-line progress report on stderr, redrawn in place: only when stderr is a terminal, so
// scripts and CI logs stay quiet.
class ProgressLine {
public:
    ProgressLine(const QString &verb, int total_files, qint64 total_bytes);

    static bool wanted();

    void draw(const WorkCounters &counters);
    // Leaves the last state on screen and moves to a fresh line.
    void finish(const WorkCounters &counters);

private:
    QString verb;
    int total_files;
    qint64 total_bytes;
    bool enabled;
    QElapsedTimer clock;
};

// Runs job(0) .. job(count - 1) on `threads` worker threads and redraws `progress` on this
// thread while they work. Returns when every job has ended.
void run_parallel(int count, int threads, const std::function<void(int)> &job,
                  ProgressLine &progress, const WorkCounters &counters);

QString megabytes(qint64 bytes);
