#pragma once

#include <QString>
#include <QStringList>

// The content the benchmark updates from: published trees below one folder that nginx serves,
// each with the game files as they should end up, for the standard tools to compare against.
namespace content_sets {

struct ContentSet {
    QString name;
    QString content_dir; // manifest.json and every archive at its key + ".bz2"
    QString plain_dir;   // the game files themselves
    QString md5_list;    // "md5  key" lines, for md5sum -c in an installed folder
    QStringList keys;    // manifest keys, in fetch order
    qint64 bytes = 0;    // sum of the game files
    qint64 archive_bytes = 0;
    int files() const { return static_cast<int>(keys.size()); }
};

// `count` files of `size` bytes each, text and noise in turn, 200 to a folder.
ContentSet make_small_files(const QString &www, const QString &work, int count, int size);

// A game of about 2,000 files of mixed sizes and kinds, roughly `total_mib` MiB in all: many
// small scripts and settings, textures and sounds of tens to hundreds of KiB, a hundred models
// of about a MiB and a few large packs.
ContentSet make_game(const QString &www, const QString &work, int total_mib);

// A game as players download it, scaled down so that a round over a slow link stays within
// minutes: 1,500 scripts and settings of 1 to 24 KiB and 500 textures and sounds of 32 to
// 256 KiB, 100 models and packs of 1 to 8 MiB and two worlds of about 60 MiB: 2,102 files,
// 701 MB in all (384 MB of archives).
ContentSet make_full_game(const QString &www, const QString &work);

// One large game file of `mib` MiB, half noise and half text.
ContentSet make_large(const QString &www, const QString &work, int mib);

} // namespace content_sets
