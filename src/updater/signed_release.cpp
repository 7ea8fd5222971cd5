#include "updater/updater.h"

#include "core/file_digest.h"
#include "core/manifest.h"
#include "core/release_signature.h"
#include "updater/release_history.h"

// With a pinned key, the server is trusted with nothing: the manifest must carry the studio's
// signature, must not be older than a release this launcher already accepted, and must give
// every file a SHA-256 for the installed bytes to be checked against. A release whose time
// cannot be remembered is refused too: using it would leave nothing to stop an older one next
// time.
bool Updater::release_is_trusted(const QByteArray &manifest_bytes,
                                 const QByteArray &signature) const
{
    if (!release_signature::verify(manifest_bytes, signature, release_public_key))
        return false;

    const Manifest manifest = Manifest::parse(manifest_bytes);
    if (!manifest.published.isValid())
        return false;
    const QDateTime newest = release_history::newest_accepted(release_public_key);
    if (newest.isValid() && manifest.published < newest)
        return false;
    for (const ManifestEntry &entry : manifest.files) {
        if (!file_digest::is_sha256_hex(entry.sha256))
            return false;
    }

    return release_history::remember_accepted(release_public_key, manifest.published);
}
