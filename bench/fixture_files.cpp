/*
 * Generates one game file from a seed and writes it plain and bzip2-compressed in the same pass,
 * taking the MD5 of the plain bytes on the way. fill_block() makes the content 64 KiB at a time,
 * and the generator's state carries over from block to block. The same size, kind and seed give
 * the same bytes.
 */
#include "fixture_files.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <bzlib.h>
#include <cstdio>
#include <stdexcept>

namespace fixture_files {

namespace {

constexpr int BLOCK = 64 * 1024;

void fill_block(QByteArray &block, Kind kind, quint32 &state)
{
    static const QByteArray text = "Wobbleton town square, market stalls, the old mill by the "
                                   "river, lanterns and a fountain; ";
    // Noise fills the whole block, mixed the first 32 KiB, and text none of it.
    const int noise_end = kind == Kind::Noise ? BLOCK : kind == Kind::Mixed ? BLOCK / 2 : 0;
    for (int i = 0; i < noise_end; ++i) {
        // Xorshift steps, which advance the state once per noise byte; the low byte is kept. Text
        // blocks leave the state as it is.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        block[i] = static_cast<char>(state);
    }
    // The text varies a little with the state, so that no two files share an archive.
    for (int i = noise_end; i < BLOCK; ++i)
        block[i] = text[(i + static_cast<int>(state % 7)) % text.size()];
}

} // namespace

// fopen() makes no folders, so both parent folders must exist beforehand.
GameFile write_game_file(const QString &plain_path, const QString &archive_path, qint64 size,
                         Kind kind, quint32 seed)
{
    FILE *plain = std::fopen(QFile::encodeName(plain_path).constData(), "wb");
    FILE *packed = std::fopen(QFile::encodeName(archive_path).constData(), "wb");
    if (!plain || !packed)
        throw std::runtime_error("cannot create the benchmark files");
    int status = BZ_OK;
    BZFILE *writer = BZ2_bzWriteOpen(&status, packed, 9, 0, 0);
    if (status != BZ_OK)
        throw std::runtime_error("BZ2_bzWriteOpen failed");

    QCryptographicHash digest(QCryptographicHash::Md5);
    QByteArray block(BLOCK, Qt::Uninitialized);
    // A state of zero would stay zero through every xorshift step, so the lowest bit is set: 15838
    // becomes 15839.
    quint32 state = seed | 1;
    for (qint64 left = size; left > 0;) {
        fill_block(block, kind, state);
        // The last block is filled whole but used in part: 100,000 bytes are written as 65,536 and
        // then 34,464.
        const int count = static_cast<int>(qMin<qint64>(left, BLOCK));
        std::fwrite(block.constData(), 1, static_cast<size_t>(count), plain);
        BZ2_bzWrite(&status, writer, block.data(), count);
        if (status != BZ_OK)
            throw std::runtime_error("BZ2_bzWrite failed");
        digest.addData(block.constData(), count);
        left -= count;
    }
    // Closing the writer flushes the compressor's last data into `packed`, so it comes before
    // fclose(). The archive's size is read from disk only after both.
    BZ2_bzWriteClose(&status, writer, 0, nullptr, nullptr);
    std::fclose(packed);
    std::fclose(plain);

    GameFile file;
    file.size = size;
    file.archive_size = QFileInfo(archive_path).size();
    file.md5 = QString::fromLatin1(digest.result().toHex());
    return file;
}

} // namespace fixture_files
