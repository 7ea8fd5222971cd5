#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

// Files named by UTF-8 paths, the form a QString gives with toStdString(). On Windows the C
// library's narrow functions read a path in the system's ANSI code page, so a "Jörg" in the
// profile folder or a Cyrillic or CJK file name cannot be reached through them, and nothing
// longer than MAX_PATH can; these calls take the wide (UTF-16) route there instead. Elsewhere
// the bytes are the file system's own and go through unchanged.
//
// Plain C++ without Qt, so that it is built with the Windows cross compiler and run under Wine
// in the test suite.
//
// Windows: an absolute path of MAX_PATH (260) characters or more is made canonical (separators
// as "\", "." and ".." resolved) and given the "\\?\" prefix, which lifts the limit whatever
// the system's long-path setting. Shorter paths, and relative ones, keep the usual rules.
// An empty path, one holding a NUL byte, and (on Windows) one that is not valid UTF-8 name
// no file: every call fails on them.
namespace native_file {

// std::fopen with a UTF-8 path; the same modes ("rb", "wb", ...), null on failure with errno
// set. Elsewhere than Windows the descriptor is closed on exec, so a game started while a file
// is open does not inherit it.
std::FILE *open_file(const std::string &utf8_path, const char *mode);

// A new file opened for binary writing ("wb"), or null when anything already has the name: a
// file, a folder, or a symbolic link or reparse point, even one that leads nowhere. So bytes
// meant for a fresh file can never land where a link left in its place points.
std::FILE *create_new_file(const std::string &utf8_path);

// Puts `from` in place of `to` in one step, replacing `to` if it exists, so a reader of `to`
// sees the old file or the new one, never a half-written one. Both must lie on the same volume.
// On Windows the move is written through to disk before the call returns, and it fails while
// another program has `to` open without sharing deletion (a running game, a virus scanner).
bool replace_file(const std::string &from_utf8, const std::string &to_utf8);

// How read_plain_file ended.
enum class ReadOutcome {
    Read,     // `content` holds the whole file
    Absent,   // nothing has the name
    NotAFile, // a folder, a link (even one that leads nowhere), a FIFO or a device has the name;
              // nothing was read through it
    TooLarge, // a plain file longer than the limit
    Failed,   // there is a plain file, but it cannot be read (no permission, a read error)
};

// Reads a whole plain file of at most `limit` bytes, never following a link and never waiting
// (not for a FIFO's other end either), so that a leftover of any kind in a file's place is told
// apart from the file instead of being read, or hanging the caller.
ReadOutcome read_plain_file(const std::string &utf8_path, std::size_t limit, std::string &content);

// Flushes and closes `file`: false when its last bytes did not reach the system, with errno
// saying why (the flush's error when both fail). The file is closed either way.
bool close_file(std::FILE *file);

// Deletes a file (never a folder); false if there was none or it could not be deleted.
bool remove_file(const std::string &utf8_path);

} // namespace native_file
