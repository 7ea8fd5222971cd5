#pragma once

#include <QString>

struct PublishOptions {
    QString game_dir;
    QString output_dir;
    QString game_version;
    QString launcher_version;
    bool prune = false;
    int jobs = 1;
};

// Writes the content tree for one release: an archive per game file, then the manifest.
// Messages go to stderr; returns the process exit code.
int publish(const PublishOptions &options);
