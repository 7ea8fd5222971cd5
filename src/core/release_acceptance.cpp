#include "core/release_acceptance.h"

#include "core/file_digest.h"
#include "core/manifest.h"
#include "core/release_signature.h"

namespace release_acceptance {

namespace {

Standing standing_of(const Manifest &manifest, const History &history)
{
    if (history.newest_release > 0) {
        if (manifest.release < history.newest_release)
            return Standing::Older;
        return manifest.release == history.newest_release ? Standing::Same : Standing::Newer;
    }
    // A launcher that went by time accepted a release published then; a numbered release
    // published before it is older, and one as new or newer starts the count.
    if (history.floor_published.isValid() && manifest.published < history.floor_published)
        return Standing::Older;
    return Standing::Newer;
}

} // namespace

Verdict judge(const QByteArray &manifest_text, const Manifest &manifest,
              const QByteArray &signature_line, const QByteArray &public_key_line,
              const History &history)
{
    Verdict verdict;
    verdict.key_pinned = !public_key_line.isEmpty();
    verdict.signature_verifies =
        release_signature::verify(manifest_text, signature_line, public_key_line);
    verdict.has_published = manifest.published.isValid();
    verdict.has_release = manifest.release > 0;
    verdict.history_readable = history.readable;
    verdict.standing = standing_of(manifest, history);
    for (const ManifestEntry &entry : manifest.files) {
        if (!file_digest::is_sha256_hex(entry.sha256))
            verdict.malformed_sha256_keys.insert(entry.key);
    }
    return verdict;
}

} // namespace release_acceptance
