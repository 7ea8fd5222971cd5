#pragma once

#include <QString>

namespace fixture_files {

struct GameFile {
    qint64 size = 0;
    qint64 archive_size = 0;
    QString md5;
};

// Writes a game file of `size` bytes and its bzip2 archive beside it (`path` + ".bz2"), both
// streamed through small buffers, so that making a file of any size takes no more memory than a
// small one. Half of every 64 KiB block is noise and half is text, roughly the mix of the game's
// own data files.
GameFile write_game_file(const QString &path, qint64 size);

} // namespace fixture_files
