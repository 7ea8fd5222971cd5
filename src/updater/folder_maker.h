#pragma once

#include <QSet>
#include <QString>

// Makes the folders that a file check creates from "path" values, up to a budget of new folders
// for the whole check, remembering the folders it has seen so each is looked at once.
class FolderMaker {
public:
    FolderMaker(const QString &root, int budget);

    // Makes `relative` below the root with every missing folder on its way, the root included. When
    // that needs more new folders than the budget has left, makes none of them and returns false.
    bool make(const QString &relative);

    int made() const { return made_count; }

private:
    QString root;
    QSet<QString> existing; // relative folders known to exist
    int remaining;
    int made_count = 0;
    bool root_made = false;
};
