#include "raw_tools.h"

#include "test_tls.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

namespace raw_tools {

double run(const QString &program, const QStringList &arguments, const QString &work_dir)
{
    QProcess process;
    process.setWorkingDirectory(work_dir);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

double curl_fetch(const QString &base_url, const QStringList &keys, const QString &out_dir,
                  bool new_connection)
{
    const QString config_path = out_dir + "/../curl-" + QString::number(keys.size()) + ".cfg";
    QFile config(config_path);
    if (!config.open(QIODevice::WriteOnly))
        return -1;
    for (const QString &key : keys)
        config.write("url = \"" + (base_url + key).toUtf8() + ".bz2\"\noutput = \"" + key.toUtf8() +
                     ".bz2\"\n");
    config.close();
    QStringList arguments{
        "-sS", "--fail",   "--create-dirs", "--cacert", test_tls::ca_dir() + "/ca.pem",
        "-K",  config_path};
    if (new_connection)
        arguments << "-H"
                  << "Connection: close";
    return run("curl", arguments, out_dir);
}

double bzip2_decode(const QString &dir, const QStringList &keys)
{
    double total = 0;
    constexpr int BATCH = 500;
    for (int first = 0; first < keys.size(); first += BATCH) {
        QStringList arguments{"-d", "-f", "--"};
        for (const QString &key : keys.mid(first, BATCH))
            arguments << key + ".bz2";
        const double seconds = run("bzip2", arguments, dir);
        if (seconds < 0)
            return -1;
        total += seconds;
    }
    return total;
}

double md5sum_check(const QString &dir, const QString &md5_list)
{
    return run("md5sum", {"-c", "--quiet", md5_list}, dir);
}

} // namespace raw_tools
