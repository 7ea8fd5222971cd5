#pragma once

#include <QByteArray>

// Where both test servers (the scriptable one and nginx) keep the content tree: the path of
// every base URL the tests hand to an updater or a launcher, and the start of every request
// the updater makes.
constexpr char CONTENT_ROOT[] = "/win32/";

// The path of `relative` in the content tree as a request names it (already URL-encoded):
// content_path("manifest.json") is "/win32/manifest.json".
inline QByteArray content_path(const QByteArray &relative)
{
    return CONTENT_ROOT + relative;
}
