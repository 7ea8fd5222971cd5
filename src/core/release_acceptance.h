#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>

struct Manifest;

// When a launcher with a release key pinned accepts a release. The launcher installs nothing
// from a release this rejects, and the publisher's check reports the same findings, so a
// release that passes the check is one the launcher takes.
namespace release_acceptance {

struct Verdict {
    // The signature is the pinned key's, over exactly the manifest's bytes.
    bool signature_verifies = false;
    // "published" is there and readable.
    bool has_published = false;
    // "published" is older than the newest release this launcher already accepted: a replay.
    bool older_than_accepted = false;
    // Keys of the entries whose "sha256" is not 64 lowercase hexadecimal digits.
    QSet<QString> malformed_sha256_keys;

    bool accepted() const
    {
        return signature_verifies && has_published && !older_than_accepted &&
               malformed_sha256_keys.isEmpty();
    }
};

// Judges the release whose manifest is `manifest_text` (read as `manifest`) against its
// signature line and the pinned key. `newest_accepted` is invalid when there is no earlier
// release to compare with.
Verdict judge(const QByteArray &manifest_text, const Manifest &manifest,
              const QByteArray &signature_line, const QByteArray &public_key_line,
              const QDateTime &newest_accepted);

} // namespace release_acceptance
