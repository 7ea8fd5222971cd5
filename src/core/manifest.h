#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

// One member of the manifest's "files" object.
struct ManifestEntry {
    QString key;           // path of the game file below the game folder, "/" separators
    QString hash;          // "hash": MD5 of the file's content; empty when absent or not text
    QString path;          // "path": folder to create before the file is checked; may be empty
    bool is_object = true; // false when the member's value was not an object
    // "size": the file's length in bytes, so an archive that decodes to more is stopped at
    // once; -1 when absent or not a whole number of 0 or more (older manifests have none), and
    // 2^53, more than any disk holds, for any whole number past it.
    qint64 size = -1;
    QString sha256 =
        QString(); // "sha256" of a signed release: SHA-256 of the content; may be empty
};

// The manifest, read the way the launcher reads it and written the way the publisher writes
// it. Reading never fails: text that is not a JSON object reads as an empty manifest, values
// of the wrong type read as empty, and keys nobody knows are ignored.
struct Manifest {
    static constexpr const char *FILE_NAME = "manifest.json";

    QString game_version;     // "game-version"; empty when absent or not a string
    QString launcher_version; // "launcher-version"; likewise
    bool has_files = false;   // the document has a "files" member, whatever its type
    bool files_is_object = false;
    QVector<ManifestEntry> files; // ascending key order by UTF-16 code unit: the fetch order
    // "published" of a signed release, in UTC; invalid when absent or not ISO 8601 ending in "Z".
    // For people to read; launchers order releases by "release".
    QDateTime published;
    // "release" of a signed release: the publisher counts its signed releases, one up each time,
    // so a clock that was wrong on one of them never decides which is newer. 0 when absent or
    // not a whole number from 1 to 2^53.
    qint64 release = 0;

    // Takes the text by value and lets go of it once the document is read: for a game of many
    // files the text, the document and the entries would otherwise all be held at once.
    static Manifest parse(QByteArray json);

    // The folder a publisher lists as "path" for a key: its parent, or "." for a top-level
    // file, which makes the launcher create the game folder itself on a fresh install.
    static QString folder_of(const QString &key);

    // Stable text for the same content: keys sorted, fixed indentation. "published", "release"
    // and "sha256" are written only when set, so an unsigned release reads as it always did.
    QByteArray to_json() const;

    // How "published" is written: UTC with milliseconds, so two releases a second apart are
    // still ordered.
    static QString time_text(const QDateTime &time);
    static QDateTime parse_time(const QString &text);
};

// What a launcher would trip over in one entry of a published manifest below `root`, or an
// empty string when the entry is sound: a key it skips or that Windows mangles, a value that is
// not an object, a digest that is not one, or a "path" that would not create the file's folder.
QString entry_problem(const QString &root, const ManifestEntry &entry);
