#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

// One regular file of the game folder, as the launcher will see it.
struct GameFile {
    QString key;      // path below the game folder, "/" separators: the manifest key
    QString absolute; // where to read it now
    qint64 size = 0;
};

struct GameTree {
    QVector<GameFile> files; // sorted by key, as the manifest lists them
    QStringList refusals;    // one line per entry the launcher would skip or mishandle
    qint64 total_bytes = 0;
};

// Walks `root` without following symbolic links and collects every regular file, refusing
// what the launcher cannot install faithfully. Empty folders are left out: the launcher only
// creates folders that hold files.
GameTree scan_game_tree(const QString &root);
