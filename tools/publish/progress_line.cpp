/*
 * Runs numbered jobs on a thread pool while the calling thread redraws a progress line on stderr.
 * The two sides share only the atomic counters: jobs raise them and drawing reads them, so no lock
 * is needed.
 */
#include "progress_line.h"

#include <QThreadPool>

#include <cstdio>

#include <unistd.h>

namespace {
constexpr int REDRAW_MS = 200;
}

QString megabytes(qint64 bytes)
{
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1) +
           QStringLiteral(" MB");
}

ProgressLine::ProgressLine(const QString &verb, int total_files, qint64 total_bytes)
    : verb(verb), total_files(total_files), total_bytes(total_bytes), enabled(wanted())
{
    clock.start();
}

bool ProgressLine::wanted()
{
    return ::isatty(STDERR_FILENO) == 1;
}

void ProgressLine::draw(const WorkCounters &counters)
{
    if (!enabled)
        return;
    const qint64 bytes = counters.bytes_done.load();
    // Counts at least one millisecond, so a draw right after the start does not divide by zero.
    const double seconds = qMax<qint64>(clock.elapsed(), 1) / 1000.0;
    const QString line = QStringLiteral("%1 %2/%3 files, %4 of %5, %6/s")
                             .arg(verb)
                             .arg(counters.files_done.load())
                             .arg(total_files)
                             .arg(megabytes(bytes), megabytes(total_bytes),
                                  megabytes(static_cast<qint64>(bytes / seconds)));
    // Carriage return and erase-to-end redraw the line in place.
    std::fprintf(stderr, "\r%s\033[K", qPrintable(line));
    std::fflush(stderr);
}

void ProgressLine::finish(const WorkCounters &counters)
{
    if (!enabled)
        return;
    draw(counters);
    std::fputc('\n', stderr);
}

void run_parallel(int count, int threads, const std::function<void(int)> &job,
                  ProgressLine &progress, const WorkCounters &counters)
{
    // The jobs hold a reference to the caller's function, which is valid because this call waits
    // for all of them.
    QThreadPool pool;
    pool.setMaxThreadCount(qMax(1, threads));
    for (int i = 0; i < count; ++i)
        pool.start([&job, i] { job(i); });
    // waitForDone() returns false on each timeout, which gives one redraw every 200 ms until the
    // pool is idle.
    while (!pool.waitForDone(REDRAW_MS))
        progress.draw(counters);
    progress.finish(counters);
}
