// Archive bytes as a server could send them, extracted over a player's working file the way the
// update does. Beyond not crashing: a failure leaves the working file exactly as it was and
// nothing beside it, and a success installs what the archive's first stream holds, within the
// listed size; either way the archive is deleted.
//
// The first input byte chooses what the manifest lists: bit 0 a size (the next byte, 0 to 255),
// bit 1 the digest of the old file (which a good archive then must reproduce).
#include "require.h"
#include "updater/download_error.h"
#include "updater/extraction.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

namespace {

const QByteArray OLD_CONTENT = "the player's working copy of the file";

void write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    require(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
}

QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static QTemporaryDir folder;
    require(folder.isValid());
    const QString game_dir = folder.path();
    const QString archive_path = game_dir + QStringLiteral("/a.dat.bz2");
    const QString target_path = game_dir + QStringLiteral("/a.dat");

    const std::uint8_t options = size > 0 ? data[0] : 0;
    const qint64 listed_size = (options & 1) && size > 1 ? qint64(data[1]) : -1;
    const QString listed_md5 =
        (options & 2) ? QString::fromLatin1(
                            QCryptographicHash::hash(OLD_CONTENT, QCryptographicHash::Md5).toHex())
                      : QString();
    const std::size_t skip = size > 1 ? 2 : size;
    const QByteArray archive(reinterpret_cast<const char *>(data) + skip,
                             static_cast<int>(size - skip));

    write(archive_path, archive);
    write(target_path, OLD_CONTENT);

    bool failed = false;
    try {
        extract_first_stream(game_dir, QStringLiteral("a.dat.bz2"), QStringLiteral("a.dat"),
                             listed_md5, listed_size);
    } catch (const DownloadError &error) {
        require(error.code() == 904);
        failed = true;
    }

    const QStringList left = QDir(game_dir).entryList(QDir::Files | QDir::Hidden);
    if (failed) {
        require(read(target_path) == OLD_CONTENT);
        require(left == QStringList{"a.dat"});
    } else {
        require(left == QStringList{"a.dat"});
        if (listed_size >= 0)
            require(QFile(target_path).size() == listed_size);
        if (!listed_md5.isEmpty())
            require(read(target_path) == OLD_CONTENT);
    }
    QFile::remove(archive_path);
    QFile::remove(target_path);
    return 0;
}
