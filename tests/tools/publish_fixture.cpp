#include "publish_fixture.h"

#include "bz2_fixtures.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <bzlib.h>

#include <cstring>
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
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray read_file(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_tree(const QString &root, const QMap<QString, QByteArray> &files)
{
    for (auto it = files.constBegin(); it != files.constEnd(); ++it)
        write_file(root + QLatin1Char('/') + it.key(), it.value());
}

ToolRun run_tool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(WT_PUBLISH_EXE), arguments);
    ToolRun run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("wt-publish did not finish");
        return run;
    }
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

ToolRun publish(const QString &game_dir, const QString &output_dir, const QStringList &extra)
{
    return run_tool(QStringList{QStringLiteral("--game-version"), QStringLiteral("1.4.2"),
                                QStringLiteral("--launcher-version"), QStringLiteral("2.0.0")} +
                    extra + QStringList{game_dir, output_dir});
}

Decoded decode_archive(const QByteArray &archive)
{
    Decoded decoded;
    bz_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (BZ2_bzDecompressInit(&stream, 0, 0) != BZ_OK)
        return decoded;
    stream.next_in = const_cast<char *>(archive.constData());
    stream.avail_in = static_cast<unsigned int>(archive.size());
    char buffer[65536];
    int status = BZ_OK;
    while (status == BZ_OK) {
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        status = BZ2_bzDecompress(&stream);
        decoded.data.append(buffer, static_cast<int>(sizeof buffer - stream.avail_out));
        if (status == BZ_OK && stream.avail_in == 0 && stream.avail_out != 0)
            break; // input ran out before the stream ended
    }
    decoded.ok = status == BZ_STREAM_END;
    decoded.single_stream = decoded.ok && stream.avail_in == 0;
    BZ2_bzDecompressEnd(&stream);
    return decoded;
}

QStringList files_below(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

QByteArray file_identity(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QByteArray();
    return QByteArray::number(static_cast<qulonglong>(info.st_dev)) + ':' +
           QByteArray::number(static_cast<qulonglong>(info.st_ino));
}

} // namespace publish_fixture
