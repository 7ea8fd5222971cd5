// The Windows stand-in for the game, published as "wobbleton.exe" in the Windows demo content.
// Plain Win32 and linked statically, so the demo game folder needs no DLL of its own; it keeps
// the record the Qt stand-in keeps (main.cpp), for the same end-to-end checks:
//   <working directory>/demo-game-run.txt: the working directory on the first line, then each
//   command-line argument (without the program name) on a line of its own, in UTF-8.
// WT_DEMO_GAME_TIMEOUT_MS=<n> closes it after n milliseconds, so a test never waits on a person.

#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <string>

namespace {

const wchar_t WINDOW_CLASS[] = L"WobbletonDemoGame";
const UINT_PTR CLOSE_TIMER = 1;

std::string utf8(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string result(size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &result[0], size, nullptr,
                        nullptr);
    return result;
}

std::wstring current_directory()
{
    std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
    folder.resize(GetCurrentDirectoryW(DWORD(folder.size()), &folder[0]));
    return folder;
}

void record_start()
{
    std::string record = utf8(current_directory()) + "\n";
    int count = 0;
    if (wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i)
            record += utf8(arguments[i]) + "\n";
        LocalFree(arguments);
    }
    const HANDLE file = CreateFileW(L"demo-game-run.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, record.data(), DWORD(record.size()), &written, nullptr);
    CloseHandle(file);
}

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(window, &paint);
        RECT area;
        GetClientRect(window, &area);
        const std::wstring text = L"Quillmoor's Wobbleton\n\nThe game is running.\nClose this "
                                  L"window to return to the launcher.\n\n" +
                                  current_directory();
        DrawTextW(dc, text.c_str(), -1, &area, DT_CENTER | DT_WORDBREAK);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_TIMER:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wparam, lparam);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show)
{
    record_start();

    WNDCLASSW window_class = {};
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    window_class.hbrBackground = HBRUSH(COLOR_WINDOW + 1);
    window_class.lpszClassName = WINDOW_CLASS;
    RegisterClassW(&window_class);
    const HWND window = CreateWindowExW(0, WINDOW_CLASS, L"Wobbleton (demo game)",
                                        WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 460, 260,
                                        nullptr, nullptr, instance, nullptr);
    if (!window)
        return 1;
    ShowWindow(window, show);

    if (const char *timeout = std::getenv("WT_DEMO_GAME_TIMEOUT_MS")) {
        const long milliseconds = std::strtol(timeout, nullptr, 10);
        if (milliseconds >= 0)
            SetTimer(window, CLOSE_TIMER, UINT(milliseconds), nullptr);
    }

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
