#include "updater/updater.h"

#include "core/file_digest.h"
#include "core/manifest.h"
#include "core/release_signature.h"
#include "updater/release_history.h"

// With a pinned key, the server is trusted with nothing: the manifest must carry the studio's
// signature, must not be older than a release this launcher already accepted, and must give
// every file a SHA-256 for the installed bytes to be checked against.
bool Updater::release_is_trusted(const QByteArray &manifest_bytes,
                                 const QByteArray &signature) const
{
    if (!release_signature::verify(manifest_bytes, signature, release_public_key))
        return false;

    const Manifest manifest = Manifest::parse(manifest_bytes);
    if (!manifest.published.isValid())
        return false;
    const QDateTime newest = release_history::newest_accepted();
    if (newest.isValid() && manifest.published < newest)
        return false;
    for (const ManifestEntry &entry : manifest.files) {
        if (!file_digest::is_sha256_hex(entry.sha256))
            return false;
    }

    release_history::remember_accepted(manifest.published);
    return true;
}
