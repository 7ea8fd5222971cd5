/*
 * Gathers all findings about a release instead of stopping at the first, so a caller can report
 * each; Verdict::accepted() then combines them.
 */
#include "core/release_acceptance.h"

#include "core/file_digest.h"
#include "core/manifest.h"
#include "core/release_signature.h"

namespace release_acceptance {

Verdict judge(const QByteArray &manifest_text, const Manifest &manifest,
              const QByteArray &signature_line, const QByteArray &public_key_line,
              const QDateTime &newest_accepted)
{
    Verdict verdict;
    verdict.signature_verifies =
        release_signature::verify(manifest_text, signature_line, public_key_line);
    verdict.has_published = manifest.published.isValid();
    // Strictly older: a release with the same time as the newest accepted one passes, so it can be
    // taken again.
    verdict.older_than_accepted =
        verdict.has_published && newest_accepted.isValid() && manifest.published < newest_accepted;
    for (const ManifestEntry &entry : manifest.files) {
        if (!file_digest::is_sha256_hex(entry.sha256))
            verdict.malformed_sha256_keys.insert(entry.key);
    }
    return verdict;
}

} // namespace release_acceptance
