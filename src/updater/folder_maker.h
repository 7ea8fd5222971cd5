#pragma once

#include <QSet>
#include <QString>

// Makes the folders that a file check creates from "path" values, up to a budget for the whole
// check, remembering the folders it has seen so each is looked at once. The folders found there
// already count against the budget as well as those made, so a check that follows another on the
// same manifest makes none that the first left out, and the checks of one release together make
// no more than the budget.
class FolderMaker {
public:
    FolderMaker(const QString &root, int budget);

    // Makes `relative` below the root with every missing folder on its way, the root included. When
    // that needs more new folders than the budget has left, makes none of them and returns false.
    // Each folder found on the way for the first time takes one from the budget.
    bool make(const QString &relative);

    int made() const { return made_count; }

private:
    QString root;
    QSet<QString> existing; // relative folders known to exist
    int remaining;
    int made_count = 0;
    bool root_made = false;
};
