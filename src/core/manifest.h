#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>

#include <array>

// One content-defined chunk of a file cut by content_chunks: its archive is named by the digest.
struct ChunkRef {
    QString sha256; // lowercase SHA-256 of the chunk's content
    qint64 size = 0;

    bool operator==(const ChunkRef &other) const
    {
        return size == other.size && sha256 == other.sha256;
    }
};

// The names of the manifest's members, for the reader and for checks that name one in a finding.
namespace manifest_members {
constexpr const char *GAME_VERSION = "game-version";
constexpr const char *LAUNCHER_VERSION = "launcher-version";
constexpr const char *FILES = "files";
constexpr const char *PUBLISHED = "published";
constexpr const char *RELEASE = "release";
// Of one member of "files".
constexpr const char *HASH = "hash";
constexpr const char *PATH = "path";
constexpr const char *SIZE = "size";
constexpr const char *SHA256 = "sha256";
constexpr const char *CHUNKS = "chunks";
} // namespace manifest_members

// An entry's "hash" as listed. The form the publisher writes, 32 lowercase hexadecimal digits,
// is kept as its 16 bytes: as text, a game of a million files spends more on its hashes than on
// the manifest itself. Any other text is kept as it stands, for the checks that name it.
class ListedMd5 {
public:
    ListedMd5() = default;
    ListedMd5(const QString &text);
    ListedMd5(const char *text) : ListedMd5(QString::fromUtf8(text)) {}

    QString text() const;
    bool operator==(const ListedMd5 &other) const
    {
        return packed == other.packed && (packed ? bytes == other.bytes : unusual == other.unusual);
    }

private:
    std::array<unsigned char, 16> bytes{};
    QString unusual; // the text, when it is not in the usual form
    bool packed = false;
};

// One member of the manifest's "files" object.
struct ManifestEntry {
    QString key;           // path of the game file below the game folder, "/" separators
    ListedMd5 hash;        // "hash": MD5 of the file's content; empty when absent or not text
    QString path;          // "path": folder to create before the file is checked; may be empty
    bool is_object = true; // false when the member's value was not an object
    // "size": the file's length in bytes, so an archive that decodes to more is stopped at
    // once; -1 when absent or not a whole number of 0 or more (older manifests have none), and
    // 2^53, more than any disk holds, for any whole number past it.
    qint64 size = -1;
    QString sha256 =
        QString(); // "sha256" of a signed release: SHA-256 of the content; may be empty
    // "chunks": the file's content-defined chunks in order, when the release was published with
    // them. Empty when absent or when the list is not sound (chunk_list_problem): a launcher
    // then fetches the whole archive, which every release keeps.
    QVector<ChunkRef> chunks = QVector<ChunkRef>();
    // Why a "chunks" member was not taken; empty when it was, or when there is none.
    QString chunks_problem = QString();
};
// Moved in memory as bytes, so that a list of a million grows in place.
Q_DECLARE_TYPEINFO(ManifestEntry, Q_MOVABLE_TYPE);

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
    // Why the text read as an empty manifest: it is not JSON, or its value is not an object.
    // Empty when it was read.
    QString problem;

    // Read as the text streams past, without a document of it (manifest_reader.cpp). Takes the
    // text by value and lets go of it once it is read, before the entries are put in order.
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

// Why `chunks` cannot be the content of a file of `size` bytes (-1: not listed), or empty: a
// digest that is not 64 lowercase hexadecimal digits, a chunk of no bytes or longer than the
// chunker ever cuts, or lengths that do not add up to the size.
QString chunk_list_problem(const QVector<ChunkRef> &chunks, qint64 size);

// What a launcher would trip over in one entry of a published manifest below `root`, or an
// empty string when the entry is sound: a key it skips or that Windows mangles, a value that is
// not an object, a digest that is not one, or a "path" that would not create the file's folder.
QString entry_problem(const QString &root, const ManifestEntry &entry);
