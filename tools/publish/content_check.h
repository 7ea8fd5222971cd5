#pragma once

#include <QString>

// Reads a content tree back as the launcher will: the manifest, then every listed archive's
// first bzip2 stream against the listed digests. With `public_key_path` (release.pub) it checks
// what a launcher with that key pinned checks too: the signature in manifest.json.sig, a
// "published" time and every file's "sha256". Prints one line per problem on stdout and returns
// the process exit code (0 when nothing is wrong). With `json` the same findings go to stdout as
// one JSON document instead.
int check_content(const QString &output_dir, int jobs, const QString &public_key_path = QString(),
                  bool json = false);
