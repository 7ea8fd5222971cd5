/*
 * Times a single decompression pass from before the files are opened until after they are closed,
 * so flushing the target's stdio buffer counts too.
 */
#include "plain_decode.h"

#include <QElapsedTimer>
#include <QFile>

#include <bzlib.h>
#include <cstdio>

double plain_decode(const QString &archive_path, const QString &target_path)
{
    QElapsedTimer clock;
    clock.start();
    FILE *archive = std::fopen(QFile::encodeName(archive_path).constData(), "rb");
    FILE *target = std::fopen(QFile::encodeName(target_path).constData(), "wb");
    int status = BZ_OK;
    BZFILE *reader = archive ? BZ2_bzReadOpen(&status, archive, 0, 0, nullptr, 0) : nullptr;
    char buffer[4096];
    while (reader && target && status == BZ_OK) {
        const int count = BZ2_bzRead(&status, reader, buffer, sizeof buffer);
        // The read that reports BZ_STREAM_END can still deliver the last bytes, so they are
        // written too.
        if (status == BZ_OK || status == BZ_STREAM_END)
            std::fwrite(buffer, 1, static_cast<size_t>(count), target);
    }
    // If either file failed to open, status is still BZ_OK here, which counts as failure.
    const bool ok = status == BZ_STREAM_END;
    int ignored;
    if (reader)
        BZ2_bzReadClose(&ignored, reader);
    if (archive)
        std::fclose(archive);
    if (target)
        std::fclose(target);
    return ok ? clock.nsecsElapsed() / 1e9 : -1;
}
