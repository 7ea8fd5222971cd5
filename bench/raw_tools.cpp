/*
 * Times standard command-line tools as child processes, taking wall time from a monotonic clock
 * and CPU time from what the kernel has charged to reaped children. The single-process stages go
 * through run(), which turns any failure into a Timing that is not ok(). The parallel variant
 * instead prepares one shell per share, starts them all and lets an event loop collect their
 * output and exits. Because the CPU counter covers every child of this process, two measurements
 * must not overlap.
 */
#include "raw_tools.h"

#include "test_tls.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>

#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace raw_tools {

namespace {

// CPU time of every child process reaped so far. QProcess reaps its child before
// waitForFinished returns, so the difference across one run is that run's CPU time, as long as
// no other child ends meanwhile (the benchmark runs one at a time).
double children_cpu_s()
{
    // A child's figure includes the descendants it waited for, so a shell's curl, bzip2 and md5sum
    // are counted once the shell is reaped.
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

Timing operator+(const Timing &a, const Timing &b)
{
    // Adding the -1 of a failed run to a good one could give a sum that passes ok(), so failure is
    // carried over explicitly.
    if (!a.ok() || !b.ok())
        return {};
    return {a.wall + b.wall, a.cpu + b.cpu};
}

Timing run(const QString &program, const QStringList &arguments, const QString &work_dir)
{
    QProcess process;
    process.setWorkingDirectory(work_dir);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double cpu_before = children_cpu_s();
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    // -1 waits without a time limit. A program that could not be started makes waitForFinished()
    // return false, so it ends up here as well.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    const double wall = clock.nsecsElapsed() / 1e9;
    // Read only now that the child is reaped; before that its CPU time is missing from the
    // counter.
    return {wall, children_cpu_s() - cpu_before};
}

namespace {

// curl's arguments for fetching each `key`.bz2 below `base_url` into the working folder, the
// URLs in a configuration file at `config_path`; empty when it cannot be written.
QStringList curl_arguments(const QString &base_url, const QStringList &keys,
                           const QString &config_path)
{
    // The URLs go into a file so that the number of keys is not bound by the command-line length.
    // `base_url` and key are joined with nothing between them, so `base_url` has to end with its
    // slash.
    QFile config(config_path);
    if (!config.open(QIODevice::WriteOnly))
        return {};
    for (const QString &key : keys)
        config.write("url = \"" + (base_url + key).toUtf8() + ".bz2\"\noutput = \"" + key.toUtf8() +
                     ".bz2\"\n");
    config.close();
    return {"-sS", "--fail",   "--create-dirs", "--cacert", test_tls::ca_dir() + "/ca.pem",
            "-K",  config_path};
}

// `text` as one word for sh.
QString shell_quoted(QString text)
{
    // Inside single quotes sh treats only the quote itself specially, so each one closes the word,
    // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    return '\'' + text.replace('\'', QStringLiteral("'\\''")) + '\'';
}

} // namespace

Timing curl_fetch(const QString &base_url, const QStringList &keys, const QString &out_dir,
                  bool new_connection)
{
    // The configuration lands beside `out_dir`, not among the fetched files, and is named after
    // the number of keys: 40 keys give curl-40.cfg.
    QStringList arguments = curl_arguments(
        base_url, keys, out_dir + "/../curl-" + QString::number(keys.size()) + ".cfg");
    if (arguments.isEmpty())
        return {};
    if (new_connection)
        arguments << "-H"
                  << "Connection: close";
    return run("curl", arguments, out_dir);
}

Parallel parallel_fetch_decode(const QString &base_url, const QVector<QStringList> &shares,
                               const QString &md5_list, const QString &out_dir)
{
    QFile list(md5_list);
    if (!list.open(QIODevice::ReadOnly))
        return {};
    // A line is 32 hex digits, two separator characters and the name, which therefore starts at
    // offset 34. The size check drops the empty piece after the last newline, and the newline that
    // split() took away is put back.
    QHash<QString, QByteArray> md5_line_of;
    for (const QByteArray &line : list.readAll().split('\n')) {
        if (line.size() > 34)
            md5_line_of.insert(QString::fromUtf8(line.mid(34)), line + '\n');
    }

    // Each share's shell says "fetched" once its curl is done; the archives' names go to it as
    // its arguments.
    std::vector<std::unique_ptr<QProcess>> workers;
    // All files and command lines are prepared before the clock starts, so only the tools' own
    // work is timed.
    for (int i = 0; i < shares.size(); ++i) {
        const QString prefix = QString("%1/../share-%2").arg(out_dir).arg(i);
        const QStringList curl = curl_arguments(base_url, shares[i], prefix + ".cfg");
        QFile share_list(prefix + ".md5");
        if (curl.isEmpty() || !share_list.open(QIODevice::WriteOnly))
            return {};
        QStringList archives;
        for (const QString &key : shares[i]) {
            share_list.write(md5_line_of.value(key));
            archives << key + ".bz2";
        }
        share_list.close();
        QStringList quoted;
        for (const QString &argument : curl)
            quoted << shell_quoted(argument);
        // The && chain stops at the first failing tool and makes the shell's exit code nonzero.
        // md5sum's output is discarded, which leaves "fetched" as the message the reader below
        // looks for.
        const QString script = QString("curl %1 && echo fetched && bzip2 -d -f -- \"$@\" && "
                                       "md5sum -c --quiet %2 >/dev/null")
                                   .arg(quoted.join(' '), shell_quoted(share_list.fileName()));
        auto worker = std::make_unique<QProcess>();
        worker->setWorkingDirectory(out_dir);
        worker->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        worker->setProgram(QStringLiteral("sh"));
        // The word after the script becomes $0, so "$@" holds exactly the archives.
        worker->setArguments(QStringList{"-c", script, "sh"} + archives);
        workers.push_back(std::move(worker));
    }

    QEventLoop loop;
    int running = 0, fetched = 0;
    bool failed = false;
    Parallel result;
    QElapsedTimer clock;
    const double cpu_before = children_cpu_s();
    clock.start();
    // The handlers run on this thread, so the counters they share need no locking.
    for (const auto &worker : workers) {
        QProcess *process = worker.get();
        // Each share adds one to `fetched`; the one that completes the number sets the time at
        // which the last curl was done.
        QObject::connect(process, &QProcess::readyReadStandardOutput, &loop, [&, process] {
            if (process->readAllStandardOutput().contains("fetched") &&
                ++fetched == int(workers.size()))
                result.fetched_wall = clock.nsecsElapsed() / 1e9;
        });
        QObject::connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                         &loop, [&](int code, QProcess::ExitStatus status) {
                             failed = failed || code != 0 || status != QProcess::NormalExit;
                             if (--running == 0)
                                 loop.quit();
                         });
        process->start();
        // Only shells that started are counted, since only those will report finished() and bring
        // `running` back to 0.
        if (process->waitForStarted(10000))
            ++running;
        else
            failed = true;
    }
    // With nothing running no handler would call quit(), and exec() would never return.
    if (running > 0)
        loop.exec();
    // One failed share voids the whole result. With no shares at all this passes, but
    // `fetched_wall` is still -1, so the result is not ok().
    if (failed || fetched < int(workers.size()))
        return {};
    result.total = {clock.nsecsElapsed() / 1e9, children_cpu_s() - cpu_before};
    return result;
}

Timing bzip2_decode(const QString &dir, const QStringList &keys)
{
    // Starts from zeros because a default Timing counts as failed and would make every sum fail.
    // No keys therefore give an ok() result of 0 seconds.
    Timing total{0, 0};
    constexpr int BATCH = 500;
    // 1200 keys make three runs, of 500, 500 and 200; mid() stops at the end of the list. The
    // batches follow one another, so their wall times add up.
    for (int first = 0; first < keys.size(); first += BATCH) {
        QStringList arguments{"-d", "-f", "--"};
        for (const QString &key : keys.mid(first, BATCH))
            arguments << key + ".bz2";
        total = total + run("bzip2", arguments, dir);
        if (!total.ok())
            return {};
    }
    return total;
}

Timing md5sum_check(const QString &dir, const QString &md5_list)
{
    // md5sum exits nonzero when a listed file is missing or differs, which run() reports as a
    // failed Timing.
    return run("md5sum", {"-c", "--quiet", md5_list}, dir);
}

} // namespace raw_tools
