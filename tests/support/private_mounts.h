#pragma once

#include <QString>

// Small disks for the tests that need a full or read-only one: tmpfs file systems mounted in a
// private mount namespace of the test program, so they exist for it alone and vanish with it.
// Nothing is mounted where anybody else can see it, and no root privilege is needed where the
// system lets users make their own namespaces.
namespace private_mounts {

// Call first in main(). Runs the whole test program again inside `unshare --mount` (mapping the
// user to root in a user namespace of its own when not root) and does not return then; when no
// namespace can be made it returns, and available() says no.
void enter(int argc, char **argv);

bool available();
// Why no tmpfs can be mounted, for QSKIP.
const char *why_not();

// Mounts a fresh tmpfs of `bytes` on `folder` (made first), with at most `inodes` files and
// folders when that is above 0.
bool mount_tmpfs(const QString &folder, qint64 bytes, qint64 inodes = 0);
// Takes it away again, so the folder can be removed.
void unmount(const QString &folder);
// Makes the file system mounted on `folder` read-only.
bool remount_read_only(const QString &folder);

// Free and total bytes of the file system that holds `folder`.
qint64 free_bytes(const QString &folder);
qint64 total_bytes(const QString &folder);

} // namespace private_mounts
