#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The manifest of a content tree, in the form the launcher reads.
struct ContentManifest {
    QString game_version;
    QString launcher_version;
    QMap<QString, QString> hashes; // key -> lowercase MD5 of the uncompressed file

    static constexpr const char *FILE_NAME = "manifest.json";

    // The folder the launcher must create for a key: its parent, or "." for a top-level file,
    // which makes the launcher create the game folder itself on a fresh install.
    static QString folder_of(const QString &key);

    // Stable text for the same content: keys sorted, fixed indentation.
    QByteArray to_json() const;
};

// The "hash" of every entry of an earlier manifest, or nothing when there is none or it cannot
// be read: publishing then simply compresses everything again.
QMap<QString, QString> previous_hashes(const QString &manifest_path);
