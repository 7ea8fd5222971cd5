#pragma once

#include <QString>

// What a manifest lists for one file's content, and the check of bytes decoded for it. The
// launcher installs a decoded file only when this finds nothing, and the publisher's check
// reports what it finds, so a release that passes the check installs.
struct ListedContent {
    QString md5;      // "hash"; checked only when it is a well-formed MD5 digest
    qint64 size = -1; // "size"; -1: not listed, not checked
    QString sha256;   // "sha256" of a signed release; empty: not checked

    enum class Mismatch { None, Size, Md5, Sha256 };

    // The first way the decoded bytes (their length and digests) differ from the listing, in
    // the order size, MD5, SHA-256; `sha256_hex` is only looked at when a SHA-256 is listed.
    Mismatch mismatch(qint64 decoded_size, const QString &md5_hex, const QString &sha256_hex) const;
};
