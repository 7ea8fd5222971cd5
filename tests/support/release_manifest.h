#pragma once

#include "core/constants.h"
#include "core/manifest.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QVector>

// Manifests for tests that serve a release, written by core's Manifest::to_json exactly as
// wt-publish writes them, so a test never serves a manifest the publisher could not have made.
// Tests of malformed or hostile manifests write their JSON by hand instead.

// One file listed with the MD5 of `content`, `path` as its "path" (empty: no folder is made),
// and "size" when `size` is 0 or more, whether or not it is the content's.
ManifestEntry listed_file(const QString &key, const QByteArray &content,
                          const QString &path = QString(), qint64 size = -1);

// The text of a manifest listing `files` (of one key listed twice, the last entry counts).
QByteArray manifest_text(const QVector<ManifestEntry> &files,
                         const QString &game_version = QStringLiteral("1.4"),
                         const QString &launcher_version = LAUNCHER_VERSION);

// Game version "1.4", this build's own launcher version, and each of `files` (name -> content)
// listed by listed_file with `path` as its "path".
QByteArray release_manifest(const QMap<QString, QByteArray> &files,
                            const QString &path = QString());
