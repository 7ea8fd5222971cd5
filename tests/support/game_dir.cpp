/*
 * Points the process's two XDG variables into a temporary folder and puts the earlier values back
 * on destruction. Paths are worked out anew on each call through game_folder::path(), so they
 * follow the environment as it is then.
 */
#include "game_dir.h"

#include "core/game_folder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

TemporaryGameDir::TemporaryGameDir()
    : previous_data_home(qgetenv("XDG_DATA_HOME")), previous_config_home(qgetenv("XDG_CONFIG_HOME"))
{
    game_folder::use_application_name();
    qputenv("XDG_DATA_HOME", QFile::encodeName(temporary.path()));
    // Lies below the data home, so root() covers both folders.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(temporary.filePath(QStringLiteral("config"))));
}

TemporaryGameDir::~TemporaryGameDir()
{
    qputenv("XDG_DATA_HOME", previous_data_home);
    qputenv("XDG_CONFIG_HOME", previous_config_home);
}

QString TemporaryGameDir::path() const
{
    return game_folder::path();
}

QString TemporaryGameDir::file(const QString &relative) const
{
    return path() + QLatin1Char('/') + relative;
}

void TemporaryGameDir::write(const QString &relative, const QByteArray &content) const
{
    const QString target = file(relative);
    // QFile creates no parent folders, so they are made first; a short write counts as a failure
    // too.
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size())
        qFatal("cannot write test file %s", qPrintable(target));
}

QByteArray TemporaryGameDir::read(const QString &relative) const
{
    QFile in(file(relative));
    // A missing file and an empty one both give an empty array; exists() tells them apart.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

bool TemporaryGameDir::exists(const QString &relative) const
{
    return QFileInfo::exists(file(relative));
}

QStringList files_below(const QString &root)
{
    QStringList found;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    // Directory order depends on the file system; sorting makes two listings comparable.
    found.sort();
    return found;
}
