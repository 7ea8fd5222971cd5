#pragma once

#include <QString>

#include <string>

// How the files of a release are named after what they hold. The publisher writes these names
// and the launcher asks the server for them, so both take them from here.
namespace content_names {

// Every archive of a release, a game file's or a chunk's, is one bzip2 stream under this ending.
constexpr const char *ARCHIVE_SUFFIX = ".bz2";
constexpr int ARCHIVE_SUFFIX_LENGTH = int(std::char_traits<char>::length(ARCHIVE_SUFFIX));

// The detached signature of a signed manifest lies beside it under the manifest's name and this.
constexpr const char *SIGNATURE_SUFFIX = ".sig";

// The archive of the game file `key` ("<key>.bz2"); also takes a path or a bare file name.
inline QString archive_of(const QString &key)
{
    return key + QLatin1String(ARCHIVE_SUFFIX);
}

// True when `name` ends as an archive does.
inline bool is_archive(const QString &name)
{
    return name.endsWith(QLatin1String(ARCHIVE_SUFFIX));
}

// The key whose archive `archive` is: the name without its ending.
inline QString key_of_archive(const QString &archive)
{
    return archive.chopped(ARCHIVE_SUFFIX_LENGTH);
}

// A name filter that lists the archives of a folder.
inline QString archive_filter()
{
    return QLatin1Char('*') + QLatin1String(ARCHIVE_SUFFIX);
}

// The signature of the manifest `manifest` ("<manifest>.sig"): a file name or a path.
inline QString signature_of(const QString &manifest)
{
    return manifest + QLatin1String(SIGNATURE_SUFFIX);
}

} // namespace content_names
