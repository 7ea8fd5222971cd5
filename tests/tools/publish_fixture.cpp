/*
 * Runs the wt-publish executable as a child process, and writes and reads back the folders it
 * works on. run_tool() and publish() both go through run_tool_with_clock(), which turns a run into
 * a ToolRun. Setup that fails (a file not written, a key not made or loaded) ends the test process
 * through qFatal(), while read_file() and file_identity() answer failure with an empty array.
 */
#include "publish_fixture.h"
#include "core/constants.h"

#include "bz2_fixtures.h"
#include "release_keys.h"

#include "core/bz2_decoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace publish_fixture {

QMap<QString, QByteArray> game_files()
{
    return {
        {QStringLiteral("wobbleton.exe"), QByteArrayLiteral("MZ not really a game\n")},
        {QStringLiteral("empty.dat"), QByteArray()},
        {QStringLiteral("config/settings.ini"), QByteArrayLiteral("[sound]\nvolume=80\n")},
        // Larger than one 900 kB bzip2 block, so the archive holds several blocks.
        {QStringLiteral("data/maps/harbour.map"), bz2_fixtures::noise(1200 * 1000, 7)},
        {QStringLiteral("data/text/Grüße/äpfel ünd birnen.txt"),
         QByteArray("Äpfel und Birnen\n").repeated(300)},
    };
}

void write_file(const QString &path, const QByteArray &content)
{
    // A folder that cannot be made shows up as a failed open below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    // An unreadable file and an empty one give the same empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray KeyPair::public_line() const
{
    return read_file(public_key);
}

KeyPair make_key_pair(const QString &dir)
{
    const ToolRun run = run_tool({QStringLiteral("keygen"), dir});
    if (run.exit_code != 0)
        qFatal("wt-publish keygen %s failed: %s", qPrintable(dir), qPrintable(run.err));
    return {dir + QStringLiteral("/release.key"), dir + QStringLiteral("/release.pub")};
}

QByteArray sign_with(const QString &secret_key_file, const QByteArray &message)
{
    release_keys::SecretKey key;
    QString error;
    if (!key.load(secret_key_file, error))
        qFatal("%s", qPrintable(error));
    return key.sign(message);
}

void write_tree(const QString &root, const QMap<QString, QByteArray> &files)
{
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        write_file(root + QLatin1Char('/') + it.key(), it.value());
}

ToolRun run_tool(const QStringList &arguments)
{
    return run_tool_with_clock(QString(), arguments);
}

ToolRun run_tool_with_clock(const QString &clock_offset, const QStringList &arguments)
{
    QProcess process;
    // Without an offset the tool starts directly, so faketime is needed only by tests that move
    // the clock.
    if (clock_offset.isEmpty())
        process.start(QStringLiteral(WT_PUBLISH_EXE), arguments);
    else
        process.start(QStringLiteral("faketime"), QStringList{QStringLiteral("-f"), clock_offset,
                                                              QStringLiteral(WT_PUBLISH_EXE)} +
                                                      arguments);
    ToolRun run;
    // Waits two minutes at most. The result is also false when the program could not be started;
    // either way exit_code keeps its initial -1.
    if (!process.waitForFinished(120000)) {
        process.kill();
        // Lets the killed process end before the QProcess is destroyed.
        process.waitForFinished();
        run.err = QStringLiteral("wt-publish did not finish");
        return run;
    }
    // A crash has no exit code of its own, so -1 keeps it apart from the tool's refusals.
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

ToolRun publish(const QString &game_dir, const QString &output_dir, const QStringList &extra,
                const QString &clock_offset)
{
    return run_tool_with_clock(
        clock_offset, QStringList{QStringLiteral("--game-version"), QStringLiteral("1.4.2"),
                                  QStringLiteral("--launcher-version"), LAUNCHER_VERSION} +
                          extra + QStringList{game_dir, output_dir});
}

Decoded decode_archive(const QByteArray &archive)
{
    // Decoded with the launcher's own decoder, through in-memory streams.
    Decoded decoded;
    // The const_cast holds because a stream opened with "rb" only reads the buffer.
    std::FILE *in = fmemopen(const_cast<char *>(archive.constData()),
                             static_cast<size_t>(archive.size()), "rb");
    if (!in)
        return decoded;
    char *out_buffer = nullptr;
    size_t out_size = 0;
    std::FILE *out = open_memstream(&out_buffer, &out_size);
    {
        // The inner scope destroys the decoder before the streams it works on are closed.
        Bz2Decoder decoder(in);
        const Bz2Decoder::Result result = decoder.decode_into(out);
        decoded.ok = result.outcome == Bz2Decoder::Outcome::StreamEnd;
        decoded.single_stream = decoded.ok && !result.trailing;
    }
    // open_memstream() settles out_buffer and out_size at a flush or close, so this comes before
    // they are read.
    std::fclose(out);
    std::fclose(in);
    // Copies the bytes, so the buffer can be freed next.
    decoded.data = QByteArray(out_buffer, static_cast<int>(out_size));
    std::free(out_buffer);
    return decoded;
}

QByteArray file_identity(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QByteArray();
    // Inode numbers are unique only within one device, hence both.
    return QByteArray::number(static_cast<qulonglong>(info.st_dev)) + ':' +
           QByteArray::number(static_cast<qulonglong>(info.st_ino));
}

} // namespace publish_fixture
