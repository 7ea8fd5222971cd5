#pragma once

#include "release_time.h"

#include <QString>

struct PublishOptions {
    QString game_dir;
    QString output_dir;
    QString game_version;
    QString launcher_version;
    bool prune = false;
    // Also cut every file of content_chunks::MIN_FILE_BYTES or more into chunks, stored once
    // below chunks/, and list them in the manifest; the whole archives stay.
    bool chunks = false;
    int jobs = 1;
    // Secret key file from `wt-publish keygen`; empty: an unsigned release, as before.
    QString sign_key;
    // An unsigned publish into a tree that holds a signature: remove that signature rather than
    // refuse. Without it the publisher never leaves one that belongs to another manifest.
    bool allow_unsigned = false;
    // Where the "published" time of a signed release is checked.
    release_time::Choice release_time;
    // Where to write the release summary as JSON as well; empty: printed only.
    QString summary_json;
};

// Writes the content tree for one release: an archive per game file, then the manifest. With a
// signing key the manifest also gets "published", the next "release" number (kept in the
// output folder's release-counter as well) and every file's "sha256", and its signature
// goes to manifest.json.sig before the manifest itself is renamed into place.
// Ends by printing what changed and what to upload on stdout; other messages go to stderr.
// Returns the process exit code.
int publish(const PublishOptions &options);
