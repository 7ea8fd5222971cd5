#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

// Helpers shared by the publisher's tests: a small game folder that exercises the awkward cases,
// running the wt-publish executable, and reading its archives back.
namespace publish_fixture {

// Nested folders, an empty file, a non-ASCII name and a file larger than one bzip2 block.
// Returns key -> content.
QMap<QString, QByteArray> game_files();
void write_tree(const QString &root, const QMap<QString, QByteArray> &files);
void write_file(const QString &path, const QByteArray &content);
QByteArray read_file(const QString &path);

struct ToolRun {
    int exit_code = -1;
    QString out;
    QString err;
};
ToolRun run_tool(const QStringList &arguments);
// The tool with its clock moved by `clock_offset` (libfaketime's form, "+2d"), as on a studio
// machine whose clock is wrong. Empty: the real clock.
ToolRun run_tool_with_clock(const QString &clock_offset, const QStringList &arguments);
// Publishes with fixed versions: game "1.4.2", launcher LAUNCHER_VERSION, the build's own.
ToolRun publish(const QString &game_dir, const QString &output_dir,
                const QStringList &extra = QStringList(), const QString &clock_offset = QString());

struct Decoded {
    bool ok = false;
    bool single_stream = false; // the first stream ended exactly at the end of the archive
    QByteArray data;
};
Decoded decode_archive(const QByteArray &archive);

// A release key pair made by `wt-publish keygen` in `dir`: the paths of its two files.
struct KeyPair {
    QString secret_key;
    QString public_key;
    QByteArray public_line() const;
};
KeyPair make_key_pair(const QString &dir);

// Signs `message` with a secret key file through wt-publish's own signing code, for tests that must
// sign a manifest the publisher would never write (an altered digest, a missing field). The
// signature line.
QByteArray sign_with(const QString &secret_key_file, const QByteArray &message);

// Identity of the file now at `path` (device and inode): a rename into place gives a new one.
QByteArray file_identity(const QString &path);

} // namespace publish_fixture
