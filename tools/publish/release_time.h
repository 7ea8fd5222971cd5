#pragma once

#include <QDateTime>
#include <QString>

// The "published" time of a signed release. Launchers order releases by their "release"
// number, so a wrong time never holds them back; the time is what players and the studio read
// of a release, and it should be true. So the clock that dates a release is checked first
// against a reference the studio trusts: the Date header of an HTTPS server (its own content
// server, say), fetched with the certificate verified.
namespace release_time {

// How far this machine's clock may run ahead of the reference. The Date header has whole
// seconds and the request takes a moment; minutes of drift are harmless, a day is not.
constexpr qint64 TOLERANCE_SECONDS = 5 * 60;

struct Choice {
    // Where the clock comes from: an https:// URL, and a CA file (PEM) to trust besides the
    // system's store, for servers with a certificate of the studio's own; or, with
    // `unchecked`, this machine's clock taken as it is.
    QString reference_url;
    QString reference_ca_file;
    bool unchecked = false;
};

// The time to sign with, or an invalid time with `error` set (the release must not be signed).
// `previous`: the "published" time of the release already in the output folder, if any; time
// only goes forward, except past a release that the reference shows was dated in the future.
// `warning` is set when something the studio should know was let through.
QDateTime choose(const Choice &choice, const QDateTime &previous, QString &error, QString &warning);

} // namespace release_time
