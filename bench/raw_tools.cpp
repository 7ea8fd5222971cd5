/*
 * Runs command-line tools as child processes and measures them from outside: a clock around each
 * process gives wall time, the growth of the reaped-children counter gives CPU time. run() does
 * the measuring, the stage functions build its arguments, and a default Timing, holding -1 twice,
 * carries failure back to the caller.
 */
#include "raw_tools.h"

#include "test_tls.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <sys/resource.h>

namespace raw_tools {

namespace {

// CPU time of every child process reaped so far. QProcess reaps its child before
// waitForFinished returns, so the difference across one run is that run's CPU time, as long as
// no other child ends meanwhile (the benchmark runs one at a time).
double children_cpu_s()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

Timing operator+(const Timing &a, const Timing &b)
{
    // Without this check, a failed -1 plus a 3 s run would give 2 and pass for a success.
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
    // Waits without a time limit; false here also covers a program that could not be started.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    const double wall = clock.nsecsElapsed() / 1e9;
    return {wall, children_cpu_s() - cpu_before};
}

Timing curl_fetch(const QString &base_url, const QStringList &keys, const QString &out_dir,
                  bool new_connection)
{
    // The URLs go through a file, so the command-line length doesn't limit them; 20 keys give
    // curl-20.cfg beside out_dir.
    const QString config_path = out_dir + "/../curl-" + QString::number(keys.size()) + ".cfg";
    QFile config(config_path);
    if (!config.open(QIODevice::WriteOnly))
        return {};
    for (const QString &key : keys)
        config.write("url = \"" + (base_url + key).toUtf8() + ".bz2\"\noutput = \"" + key.toUtf8() +
                     ".bz2\"\n");
    // Closing flushes the buffered lines before curl reads them.
    config.close();
    QStringList arguments{
        "-sS", "--fail",   "--create-dirs", "--cacert", test_tls::ca_dir() + "/ca.pem",
        "-K",  config_path};
    if (new_connection)
        arguments << "-H"
                  << "Connection: close";
    return run("curl", arguments, out_dir);
}

Timing bzip2_decode(const QString &dir, const QStringList &keys)
{
    // Starts from zeros, as a default Timing counts as failed and would spoil the sum.
    Timing total{0, 0};
    constexpr int BATCH = 500;
    // 1200 keys make three runs, of 500, 500 and 200.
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
    return run("md5sum", {"-c", "--quiet", md5_list}, dir);
}

} // namespace raw_tools
