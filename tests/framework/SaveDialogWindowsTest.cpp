// The framework's Windows save dialog, driven from a second thread as a user would drive it: it
// must propose the caller's name under the caller's title, add the proposed name's extension to
// a name typed without one, ask before replacing a file (and only then), accept a name that does
// not exist yet, and hand back the path as UTF-8. Needs a display for Wine (scripts/test-windows.sh
// runs it under Xvfb).
#include <gtest/gtest.h>

#include "distrho/extra/String.hpp"
#define DISTRHO_FILE_BROWSER_DIALOG_HPP_INCLUDED
#define FILE_BROWSER_DIALOG_NAMESPACE DISTRHO_NAMESPACE
#define FILE_BROWSER_DIALOG_DISTRHO_NAMESPACE
START_NAMESPACE_DISTRHO
#include "distrho/extra/FileBrowserDialogImpl.hpp"
END_NAMESPACE_DISTRHO
#include "distrho/extra/FileBrowserDialogImpl.cpp"

#include <string>
#include <thread>

namespace {

constexpr int kNameBox = 0x47c; // cmb13, the dialog's file name box
constexpr const char* kTitle = "Exportar propuesta WAV";
const std::string kFolder = "Canci\xc3\xb3n \xc3\xb1"
                            "and\xc3\xba"; // UTF-8, as the editor passes it

std::wstring wide(const std::string& text) {
    std::wstring out(text.size() + 1, L'\0');
    out.resize(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(),
                                                       static_cast<int>(out.size()))) -
               1);
    return out;
}

std::string utf8(const std::wstring& text) {
    std::string out(4 * text.size() + 1, '\0');
    out.resize(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, out.data(),
                                                       static_cast<int>(out.size()), nullptr, nullptr)) -
               1);
    return out;
}

/** A visible dialog window other than `except`, titled `title` when given; null after a minute. */
HWND waitForDialog(const wchar_t* title, HWND except) {
    for (int attempt = 0; attempt < 1200; ++attempt) {
        HWND window = nullptr;
        while ((window = FindWindowExW(nullptr, window, L"#32770", nullptr)) != nullptr) {
            wchar_t text[256] = {};
            GetWindowTextW(window, text, 256);
            if (window != except && IsWindowVisible(window) && (title == nullptr || wide(kTitle) == text))
                return window;
        }
        Sleep(50);
    }
    return nullptr;
}

struct SaveCase {
    const char* name;
    const wchar_t* typed; // what the user types over the proposed name
    bool exists;          // whether the file the name stands for is already there
    const char* savedAs;  // the name the dialog returns
};

const SaveCase kCases[] = {
    {"new_name_gets_the_extension", L"nuevo", false, "nuevo.wav"},
    {"existing_name_is_asked_about", L"beat", true, "beat.wav"},
    {"name_with_its_extension_kept", L"Mezcla.WAV", false, "Mezcla.WAV"},
};

class SaveDialogWindows : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveDialogWindows, ProposesAsksAndReturnsUtf8) {
    const SaveCase& c = GetParam();
    const std::wstring folder = wide(kFolder);
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring target = folder + L"\\" + wide(c.savedAs);
    DeleteFileW(target.c_str());
    if (c.exists)
        CloseHandle(CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    wchar_t full[MAX_PATH];
    GetFullPathNameW(folder.c_str(), MAX_PATH, full, nullptr);
    const std::string start = utf8(full);

    DISTRHO::FileBrowserOptions options;
    options.saving = true;
    options.title = kTitle;
    options.defaultName = "Velmora-Snipwright.wav";
    options.startDir = start.c_str();

    std::wstring proposed;
    bool asked = false;
    std::thread user([&] {
        const HWND dialog = waitForDialog(wide(kTitle).c_str(), nullptr);
        if (dialog == nullptr)
            return;
        wchar_t name[512] = {};
        GetDlgItemTextW(dialog, kNameBox, name, 512);
        proposed = name;
        SetDlgItemTextW(dialog, kNameBox, c.typed);
        PostMessageW(dialog, WM_COMMAND, IDOK, 0);
        // A question about replacing comes at once; its absence is waited for only briefly.
        for (int attempt = 0; attempt < 40 && IsWindow(dialog) && IsWindowVisible(dialog); ++attempt) {
            HWND window = nullptr;
            while ((window = FindWindowExW(nullptr, window, L"#32770", nullptr)) != nullptr) {
                if (window != dialog && IsWindowVisible(window)) {
                    asked = true;
                    PostMessageW(window, WM_COMMAND, IDYES, 0);
                    // Anything but a yes-or-no question (a complaint that the file does not
                    // exist) would keep the dialog open: it is closed instead.
                    Sleep(1000);
                    if (IsWindow(window) && IsWindowVisible(window)) {
                        PostMessageW(window, WM_CLOSE, 0, 0);
                        Sleep(500);
                        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
                    }
                    return;
                }
            }
            Sleep(50);
        }
    });
    DISTRHO::FileBrowserHandle handle = DISTRHO::fileBrowserCreate(false, 0, 1.0, options);
    ASSERT_NE(handle, nullptr);
    while (!DISTRHO::fileBrowserIdle(handle))
        Sleep(20);
    const char* chosen = DISTRHO::fileBrowserGetPath(handle);
    const std::string path = chosen ? chosen : "";
    DISTRHO::fileBrowserClose(handle);
    user.join();

    EXPECT_EQ(proposed, L"Velmora-Snipwright.wav");
    EXPECT_EQ(asked, c.exists);
    EXPECT_EQ(path, start + "\\" + c.savedAs);
}

INSTANTIATE_TEST_SUITE_P(Names, SaveDialogWindows, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
