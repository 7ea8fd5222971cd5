// Opens, replaces and removes files through native_file with the names a player's machine has:
// accented, Cyrillic and CJK folders and files, and a folder deeper than MAX_PATH. Plain C++
// so that the same program runs natively and, built with MinGW-w64, under Wine; on Windows the
// test reaches the files a second way, through the wide API with names the compiler encoded
// itself, so a file that landed under a garbled name is caught.
//
// Run in an empty current folder. Prints one line per failed check and the totals.
#include "native/native_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

int passed = 0;
int failed = 0;

void check(bool ok, const std::string &what)
{
    if (ok) {
        ++passed;
    } else {
        ++failed;
        std::printf("FAIL %s (errno %d)\n", what.c_str(), errno);
    }
}

// One path in two spellings: UTF-8 with "/" as the launcher hands it over, and (on Windows)
// UTF-16 with "\" as the system stores it, each encoded by the compiler from the same literal.
struct TestPath {
    std::string utf8;
#ifdef _WIN32
    std::wstring utf16;
#endif
};

#ifdef _WIN32
#define NAME(text)                                                                                 \
    TestPath                                                                                       \
    {                                                                                              \
        u8##text, L##text                                                                          \
    }
#else
#define NAME(text)                                                                                 \
    TestPath                                                                                       \
    {                                                                                              \
        u8##text                                                                                   \
    }
#endif

TestPath operator/(const TestPath &folder, const TestPath &name)
{
#ifdef _WIN32
    return {folder.utf8 + "/" + name.utf8, folder.utf16 + L"\\" + name.utf16};
#else
    return {folder.utf8 + "/" + name.utf8};
#endif
}

#ifdef _WIN32

// The test's own long form: its paths are absolute, with "\" and no "." or "..".
std::wstring long_form(const TestPath &path)
{
    return L"\\\\?\\" + path.utf16;
}

TestPath current_folder()
{
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, buffer);
    TestPath folder;
    folder.utf16.assign(buffer, length);
    char utf8[4 * MAX_PATH];
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, buffer, int(length), utf8, sizeof utf8, nullptr, nullptr);
    folder.utf8.assign(utf8, size_t(size));
    for (char &c : folder.utf8)
        if (c == '\\')
            c = '/';
    return folder;
}

bool make_folder(const TestPath &path)
{
    return CreateDirectoryW(long_form(path).c_str(), nullptr) != 0;
}

bool exists_on_disk(const TestPath &path)
{
    return GetFileAttributesW(long_form(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

size_t system_length(const TestPath &path)
{
    return path.utf16.size();
}

#else

TestPath current_folder()
{
    std::vector<char> buffer(4096);
    return {getcwd(buffer.data(), buffer.size()) ? buffer.data() : "."};
}

bool make_folder(const TestPath &path)
{
    return mkdir(path.utf8.c_str(), 0755) == 0;
}

bool exists_on_disk(const TestPath &path)
{
    struct stat status;
    return stat(path.utf8.c_str(), &status) == 0;
}

size_t system_length(const TestPath &path)
{
    return path.utf8.size();
}

#endif

// Every byte value, and "\r\n" and "\n" and a NUL: a stream opened in text mode on Windows, or
// one that stops at a NUL, changes them.
std::string payload(const std::string &tag)
{
    std::string bytes = tag + "\r\n\n" + std::string(1, '\0');
    for (int value = 0; value < 256; ++value)
        bytes += char(value);
    return bytes;
}

bool write_file(const std::string &utf8_path, const std::string &bytes)
{
    std::FILE *file = native_file::open_file(utf8_path, "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

bool read_file(const std::string &utf8_path, std::string &bytes)
{
    std::FILE *file = native_file::open_file(utf8_path, "rb");
    if (!file)
        return false;
    bytes.clear();
    char buffer[1024];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, count);
    const bool clean = !std::ferror(file);
    std::fclose(file);
    return clean;
}

// Written through native_file, found by the system under its name, read back byte for byte.
void check_write_and_read(const TestPath &file, const std::string &label)
{
    const std::string bytes = payload(label);
    check(write_file(file.utf8, bytes), label + ": open for write");
    check(exists_on_disk(file), label + ": the system finds the file under its own name");
    std::string read_back;
    check(read_file(file.utf8, read_back), label + ": open for read");
    check(read_back == bytes, label + ": the bytes read back are the bytes written");
}

void check_replace(const TestPath &folder, const std::string &label)
{
    const TestPath target = folder / NAME("игра.dat");
    const TestPath fresh = folder / NAME("игра.dat.новый");
    check(write_file(target.utf8, "old") && write_file(fresh.utf8, "new"),
          label + ": replace fixture written");
    check(native_file::replace_file(fresh.utf8, target.utf8),
          label + ": replace over an existing file");
    std::string content;
    check(read_file(target.utf8, content) && content == "new",
          label + ": the target holds the new content");
    check(!exists_on_disk(fresh), label + ": the replacing file has gone from its old name");

    check(native_file::remove_file(target.utf8), label + ": remove");
    check(!exists_on_disk(target), label + ": the removed file is gone");
    check(!native_file::remove_file(target.utf8), label + ": removing it again fails");
}

// A fresh file is made only where nothing has the name yet, and nothing else is touched.
void check_create_new(const TestPath &folder, const std::string &label)
{
    const TestPath fresh = folder / NAME("новый файл.tmp");
    std::FILE *file = native_file::create_new_file(fresh.utf8);
    check(file != nullptr, label + ": a new file is created");
    if (file) {
        const std::string bytes = payload(label);
        check(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
                  std::fclose(file) == 0,
              label + ": the new file is written");
        std::string read_back;
        check(read_file(fresh.utf8, read_back) && read_back == bytes,
              label + ": written in binary mode");
    }
    check(native_file::create_new_file(fresh.utf8) == nullptr,
          label + ": an existing file is not opened again");
    std::string kept;
    check(read_file(fresh.utf8, kept) && kept == payload(label),
          label + ": the existing file keeps its content");
    check(native_file::create_new_file(folder.utf8) == nullptr, label + ": a folder is refused");
    check(native_file::remove_file(fresh.utf8), label + ": clean up");

#ifndef _WIN32
    // A link in the name's place is never written through, wherever it leads.
    const TestPath outside = folder / NAME("outside.dat");
    const TestPath link = folder / NAME("link.tmp");
    const TestPath dangling = folder / NAME("dangling.tmp");
    check(write_file(outside.utf8, "keep") &&
              symlink(outside.utf8.c_str(), link.utf8.c_str()) == 0 &&
              symlink((folder / NAME("nowhere")).utf8.c_str(), dangling.utf8.c_str()) == 0,
          label + ": link fixtures");
    check(native_file::create_new_file(link.utf8) == nullptr,
          label + ": a link to a file is refused");
    check(native_file::create_new_file(dangling.utf8) == nullptr,
          label + ": a link to nothing is refused");
    std::string outside_bytes;
    check(read_file(outside.utf8, outside_bytes) && outside_bytes == "keep",
          label + ": the file behind the link is untouched");
    check(!exists_on_disk(folder / NAME("nowhere")),
          label + ": nothing appeared behind the dangling link");
#endif
}

// A plain file is read whole and only up to the limit; a folder, a link or (off Windows) a FIFO
// in its place is told apart without being read, or waited on.
void check_read_plain(const TestPath &folder, const std::string &label)
{
    using native_file::ReadOutcome;
    const TestPath file = folder / NAME("история.ini");
    const std::string bytes = payload(label);
    check(write_file(file.utf8, bytes), label + ": plain file fixture");
    std::string content;
    check(native_file::read_plain_file(file.utf8, 1 << 20, content) == ReadOutcome::Read &&
              content == bytes,
          label + ": a plain file is read whole");
    check(native_file::read_plain_file(file.utf8, bytes.size() - 1, content) ==
                  ReadOutcome::TooLarge &&
              content.empty(),
          label + ": one byte past the limit is refused");
    check(native_file::read_plain_file((folder / NAME("нет.ini")).utf8, 1 << 20, content) ==
              ReadOutcome::Absent,
          label + ": a missing file is absent");
    check(native_file::read_plain_file(folder.utf8, 1 << 20, content) == ReadOutcome::NotAFile,
          label + ": a folder is not a file");
#ifndef _WIN32
    const TestPath link = folder / NAME("link.ini");
    const TestPath fifo = folder / NAME("fifo.ini");
    check(symlink(file.utf8.c_str(), link.utf8.c_str()) == 0 &&
              mkfifo(fifo.utf8.c_str(), 0600) == 0,
          label + ": link and FIFO fixtures");
    check(native_file::read_plain_file(link.utf8, 1 << 20, content) == ReadOutcome::NotAFile,
          label + ": a link to a plain file is not read through");
    check(native_file::read_plain_file(fifo.utf8, 1 << 20, content) == ReadOutcome::NotAFile,
          label + ": a FIFO is neither read nor waited on");
    unlink(link.utf8.c_str());
    unlink(fifo.utf8.c_str());
#endif
    check(native_file::remove_file(file.utf8), label + ": clean up");
}

} // namespace

int main()
{
    const TestPath work = current_folder();

    const std::vector<std::pair<TestPath, TestPath>> named = {
        {NAME("Jörg Łukasz"), NAME("légende ñ.txt")},
        {NAME("Пользователь"), NAME("файл данных.bin")},
        {NAME("ユーザー 数据"), NAME("データ文件.pak")},
    };
    for (const auto &[folder_name, file_name] : named) {
        const TestPath folder = work / folder_name;
        check(make_folder(folder), "fixture folder " + folder.utf8);
        check_write_and_read(folder / file_name, file_name.utf8);
    }
    check_replace(work / named[1].first, "Cyrillic folder");
    check_create_new(work / named[2].first, "CJK folder");
    check_read_plain(work / named[1].first, "Cyrillic folder");

    // Folders until the file's path is well past MAX_PATH (260 characters), with a non-ASCII
    // name among them.
    TestPath deep = work;
    const TestPath long_name =
        NAME("ñ-0123456789012345678901234567890123456789012345678901234567890123456789");
    for (int level = 0; level < 4; ++level) {
        deep = deep / long_name;
        check(make_folder(deep), "fixture folder at depth " + std::to_string(level));
    }
    const TestPath deep_file = deep / NAME("файл.bin");
    check(system_length(deep_file) > 300, "the deep path is longer than MAX_PATH");
    const std::string deep_label =
        "path of " + std::to_string(system_length(deep_file)) + " characters";
    check_write_and_read(deep_file, deep_label);
    // The long form takes no "." or ".." and no "/": they must be resolved before it is used.
    const std::string detour = deep.utf8 + "/./../" + long_name.utf8 + "/" + u8"файл.bin";
    std::string read_back;
    check(read_file(detour, read_back) && read_back == payload(deep_label),
          "a long path with \".\" and \"..\" reaches the same file");
    check_replace(deep, "long path");
    check_create_new(deep, "long path");

    // A folder that does not exist: nothing is opened, created or moved.
    const TestPath missing = work / NAME("Нет такой папки") / NAME("x.bin");
    check(native_file::open_file(missing.utf8, "rb") == nullptr, "missing folder: read fails");
    check(native_file::open_file(missing.utf8, "wb") == nullptr, "missing folder: write fails");
    check(!exists_on_disk(missing), "missing folder: nothing was created");
    const TestPath existing = work / named[0].first / named[0].second;
    check(!native_file::replace_file(missing.utf8, existing.utf8),
          "missing folder: replacing from it fails");
    check(exists_on_disk(existing), "a failed replace leaves the target");
    check(native_file::open_file(std::string("a\0b", 3), "rb") == nullptr,
          "a path holding a NUL names no file");

#ifndef _WIN32
    std::FILE *file = native_file::open_file(existing.utf8, "rb");
    check(file && (fcntl(fileno(file), F_GETFD) & FD_CLOEXEC), "descriptor closed on exec");
    if (file)
        std::fclose(file);
#endif

    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
