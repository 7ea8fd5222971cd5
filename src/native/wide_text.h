#pragma once

// Windows only: text in the form the system's wide functions take, for the files of this folder.
#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <climits>
#include <string>
#include <windows.h>

namespace wide_text {

// `utf8` as UTF-16. False for empty text, text too long for the system's conversion, and
// anything that is not valid UTF-8: a file name must never be guessed at.
inline bool from_utf8(const std::string &utf8, std::wstring &utf16)
{
    if (utf8.size() > size_t(INT_MAX))
        return false;
    const int size = int(utf8.size());
    const int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length <= 0)
        return false;
    utf16.assign(size_t(length), L'\0');
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, &utf16[0],
                               length) == length;
}

} // namespace wide_text

#endif
