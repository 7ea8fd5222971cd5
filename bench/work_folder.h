#pragma once

#include <QString>

namespace bench {

// Where the run makes its files. Every set makes and deletes thousands of them, and on a disk
// file system that churn can cost the next run more than the work itself: ext4 without a
// journal skips every inode deleted in the last minutes when it picks one for a new file,
// looking each one's table block up to tell. In memory every contender makes its files at the
// same cost, run after run.
struct WorkFolder {
    QString base;
    bool in_memory = false;
};

// The folder the run makes its files under: `chosen` when given (--work-dir), otherwise a tmpfs
// when the machine has one, otherwise the temporary folder.
WorkFolder work_folder(const QString &chosen);

} // namespace bench
