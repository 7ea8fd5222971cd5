#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A fresh, empty data home for one test: points XDG_DATA_HOME at a temporary folder, so the
// game directory that an Updater built afterwards computes lies inside it, and XDG_CONFIG_HOME
// at another one below it, so the launcher's remembered state (the newest signed release it
// accepted) starts empty too. Never the user's.
class TemporaryGameDir {
public:
    TemporaryGameDir();
    ~TemporaryGameDir();

    // The game directory an Updater uses now: <data home>/Quillmoor's Wobbleton/win32.
    // It is not created.
    QString path() const;
    QString file(const QString &relative) const;

    void write(const QString &relative, const QByteArray &content) const;
    QByteArray read(const QString &relative) const;
    bool exists(const QString &relative) const;

    // The folder that holds the data home; anything a test writes must stay below it.
    QString root() const { return temporary.path(); }

private:
    QTemporaryDir temporary;
    QByteArray previous_data_home;
    QByteArray previous_config_home;
};

// Every file below `root` (hidden ones, and sockets or pipes a run may have left, included), as
// sorted paths relative to it.
QStringList files_below(const QString &root);
