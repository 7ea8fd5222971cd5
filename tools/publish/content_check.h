#pragma once

#include <QString>

// Reads a content tree back as the launcher will: the manifest, then every listed archive's
// first bzip2 stream against the listed digest. Prints one line per problem on stdout and
// returns the process exit code (0 when nothing is wrong).
int check_content(const QString &output_dir, int jobs);
