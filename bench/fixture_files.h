#pragma once

#include <QString>

namespace fixture_files {

// What a game file is made of, which decides how well its archive compresses and how fast it
// decodes: text (scripts, configuration), noise (already compressed sounds and pictures) or
// half of each in every 64 KiB block (models, maps).
enum class Kind { Text, Noise, Mixed };

struct GameFile {
    qint64 size = 0;
    qint64 archive_size = 0;
    QString md5;
};

// Writes a game file of `size` bytes to `plain_path` and its bzip2 archive to `archive_path`,
// both streamed through small buffers, so that making a file of any size takes no more memory
// than a small one. The same `seed` gives the same bytes.
GameFile write_game_file(const QString &plain_path, const QString &archive_path, qint64 size,
                         Kind kind, quint32 seed);

} // namespace fixture_files
