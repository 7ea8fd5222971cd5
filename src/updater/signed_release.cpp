#include "updater/updater.h"

#include "core/manifest.h"
#include "core/release_acceptance.h"
#include "updater/release_history.h"

// With a pinned key, the server is trusted with nothing: the manifest must carry the studio's
// signature, must not be older than a release this launcher already accepted, and must give
// every file a SHA-256 for the installed bytes to be checked against (core's rule, which the
// publisher's check applies too). A newer release becomes the one later ones are compared
// with; one that cannot be recorded is refused too: using it would leave nothing to stop an
// older one next time.
bool Updater::release_is_trusted(const QByteArray &manifest_bytes,
                                 const QByteArray &signature) const
{
    const Manifest manifest = Manifest::parse(manifest_bytes);
    const release_acceptance::Verdict verdict =
        release_acceptance::judge(manifest_bytes, manifest, signature, release_public_key,
                                  release_history::read(release_public_key));
    // Recorded only once everything else holds: a refused release must leave no trace.
    const bool recorded = verdict.must_be_recorded() && verdict.accepted(true) &&
                          release_history::record(release_public_key, manifest.release);
    return verdict.accepted(recorded);
}
