#include "updater/folder_maker.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

FolderMaker::FolderMaker(const QString &root, int budget) : root(root), remaining(budget) {}

bool FolderMaker::make(const QString &relative)
{
    // On a first install the game folder itself is missing; it is made with its parents and is
    // not one of the manifest's folders, so it costs nothing from the budget.
    if (!root_made) {
        QDir().mkpath(root);
        root_made = true;
    }
    const QStringList components = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList missing;
    QString prefix;
    for (const QString &component : components) {
        prefix += (prefix.isEmpty() ? QString() : QStringLiteral("/")) + component;
        if (!missing.isEmpty()) {
            missing << prefix; // below a missing folder nothing exists yet
            continue;
        }
        if (existing.contains(prefix))
            continue;
        if (QFileInfo(root + QLatin1Char('/') + prefix).isDir()) {
            existing.insert(prefix);
            remaining = std::max(remaining - 1, 0);
        } else
            missing << prefix;
    }
    if (missing.size() > remaining)
        return false;
    for (const QString &folder : missing) {
        if (!QDir(root).mkdir(folder))
            return false;
        existing.insert(folder);
        --remaining;
        ++made_count;
    }
    return true;
}
