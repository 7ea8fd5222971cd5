#pragma once

#include <QString>

// The "release" number of signed releases, one up at every signed publish. Launchers take a
// release only when its number is not below the newest they accepted with the key, so the
// number must never go back: it is kept in a file of the content tree as well as in the
// manifest, so that neither an unsigned release published in between (whose manifest has no
// number) nor a lost manifest starts the count again.
namespace release_counter {

constexpr const char *FILE_NAME = "release-counter";

// The number the next signed release gets: one more than the highest that the counter file in
// `output_dir` or the manifest there (`manifest_release`, 0 for none) holds. 0 with `error` set
// when the counter file is there but is not a number.
qint64 next(const QString &output_dir, qint64 manifest_release, QString &error);

// Keeps `release` in the counter file, in one step; false with `error` set when it cannot.
bool store(const QString &output_dir, qint64 release, QString &error);

} // namespace release_counter
