#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>

struct Manifest;

// When a launcher accepts a release. The launcher installs nothing from a release this rejects,
// and the publisher's check reports the same findings, so a release that passes the check is one
// the launcher takes.
namespace release_acceptance {

// What this user's launcher remembers of the releases it accepted with one key.
struct History {
    // False when something is kept but cannot be read as a history (damaged text, a folder or a
    // link in the file's place, no permission): then nothing can be compared, and a release
    // that is taken anyway could be an older one replayed.
    bool readable = true;
    // The highest "release" accepted with this key; 0 when none was yet.
    qint64 newest_release = 0;
    // What launchers that went by time remembered instead, the newest "published" accepted; it
    // is the floor for the first numbered release only. Invalid when there is none.
    QDateTime floor_published;
};

// Where a release stands against the history.
enum class Standing {
    Older, // a replay of a release older than one accepted: never taken again
    Same,  // the release accepted last, fetched again
    Newer, // newer than anything accepted, or the first: taken once it is recorded
};

struct Verdict {
    // A key is pinned at all. Without one nothing below is checked: the launcher asks for no
    // signature and keeps no history.
    bool key_pinned = false;
    // The signature is the pinned key's, over exactly the manifest's bytes.
    bool signature_verifies = false;
    // "published" is there and readable.
    bool has_published = false;
    // "release" is there and a whole number of at least 1.
    bool has_release = false;
    bool history_readable = true;
    Standing standing = Standing::Newer;
    // Keys of the entries whose "sha256" is not 64 lowercase hexadecimal digits.
    QSet<QString> malformed_sha256_keys;

    // The release is newer than the history, which must hold it before it is used: otherwise
    // the next start would accept an older one without a word.
    bool must_be_recorded() const { return key_pinned && standing == Standing::Newer; }

    // The rule itself. `recorded`: the history now holds this release (only asked for when
    // must_be_recorded()).
    bool accepted(bool recorded) const
    {
        if (!key_pinned)
            return true;
        return signature_verifies && has_published && has_release &&
               malformed_sha256_keys.isEmpty() && history_readable && standing != Standing::Older &&
               (standing == Standing::Same || recorded);
    }
};

// Judges the release whose manifest is `manifest_text` (read as `manifest`) against its
// signature line and the pinned key (empty: none pinned), and against what `history` holds.
Verdict judge(const QByteArray &manifest_text, const Manifest &manifest,
              const QByteArray &signature_line, const QByteArray &public_key_line,
              const History &history);

} // namespace release_acceptance
