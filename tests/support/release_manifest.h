#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The text of a manifest exactly as wt-publish writes it (core's Manifest::to_json), for tests
// that serve a release: game version "1.4", this build's own launcher version, and each file
// listed with the MD5 of its content and `path` as its "path" (empty: no folder is made).
QByteArray release_manifest(const QMap<QString, QByteArray> &files,
                            const QString &path = QString());
