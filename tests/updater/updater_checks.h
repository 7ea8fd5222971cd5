#pragma once

#include "updater/updater.h"

#include <QDir>
#include <QDirIterator>
#include <QStringList>

#include <vector>

// What the updater suites look at after a run: the keys still queued, in order, and the
// archives left anywhere below the game folder.

inline std::vector<QString> queue_of(const Updater &updater)
{
    const auto &queue = updater.pending_files();
    return {queue.begin(), queue.end()};
}

inline QStringList archives_left(const QString &game_dir)
{
    QStringList found;
    QDirIterator it(game_dir, {"*.bz2"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << it.next();
    return found;
}
