// The host's user-interface thread on Windows: the control thread, whose
// message loop is the one the plug-in's modal dialog runs. A thread timer,
// which that loop dispatches, plays the person at the screen: it reports what
// the dialog shows, types, presses Enter and, if the dialog is still open,
// Escape. Keys go through the dialog's own keyboard handling.
#include <windows.h>

#include <optional>
#include <string>

#include "output.h"
#include "plugin.h"
#include "ui_host.h"

namespace sim {

namespace {

constexpr UINT kTickMs = 10;
constexpr int kMaxTicks = 500;  // a dialog that does not appear in 5 s is not coming

std::optional<std::string> g_typed;
int g_ticks = 0;
UINT_PTR g_timer = 0;

std::string utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr, nullptr);
    return out;
}

std::string text_of(HWND window) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return quote(utf8(text).c_str());
}

std::wstring class_of(HWND window) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    return name;
}

BOOL CALLBACK find_dialog(HWND window, LPARAM found) {
    if (class_of(window) != L"#32770" || !IsWindowVisible(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

struct Shown {
    HWND field = nullptr;
    std::string labels;
};

BOOL CALLBACK each_child(HWND child, LPARAM into) {
    auto& shown = *reinterpret_cast<Shown*>(into);
    const std::wstring kind = class_of(child);
    if (_wcsicmp(kind.c_str(), L"Edit") == 0 && shown.field == nullptr) shown.field = child;
    if (_wcsicmp(kind.c_str(), L"Static") == 0 && IsWindowVisible(child)) shown.labels += " label " + text_of(child);
    return TRUE;
}

Shown report(HWND dialog, const char* when) {
    Shown shown;
    EnumChildWindows(dialog, each_child, reinterpret_cast<LPARAM>(&shown));
    RECT client{};
    GetClientRect(dialog, &client);
    sim_line(std::string("dialog ") + when + " " + text_of(dialog) + " " + std::to_string(client.right) + "x" +
             std::to_string(client.bottom) + " field " + (shown.field ? text_of(shown.field) : "none") + shown.labels);
    return shown;
}

// A key as the dialog's message loop would hand it on.
void press(HWND dialog, HWND target, WPARAM key) {
    MSG down{target, WM_KEYDOWN, key, 0, 0, {0, 0}};
    if (!IsDialogMessageW(dialog, &down)) SendMessageW(target, WM_KEYDOWN, key, 0);
}

bool still_open(HWND dialog) { return IsWindow(dialog) && IsWindowVisible(dialog); }

void play_user(HWND dialog) {
    const Shown shown = report(dialog, "shows");
    if (g_typed) {
        if (shown.field) {
            SetFocus(shown.field);
            SendMessageW(shown.field, EM_SETSEL, 0, -1);
            SendMessageW(shown.field, WM_CHAR, VK_BACK, 0);
            const int length =
                MultiByteToWideChar(CP_UTF8, 0, g_typed->data(), static_cast<int>(g_typed->size()), nullptr, 0);
            std::wstring keys(static_cast<std::size_t>(length), L'\0');
            MultiByteToWideChar(CP_UTF8, 0, g_typed->data(), static_cast<int>(g_typed->size()), keys.data(), length);
            for (wchar_t key : keys) SendMessageW(shown.field, WM_CHAR, key, 0);
        }
        press(dialog, shown.field ? shown.field : dialog, VK_RETURN);
        if (!still_open(dialog)) return sim_line("dialog closed after Enter");
        report(dialog, "still open");
    }
    press(dialog, shown.field ? shown.field : dialog, VK_ESCAPE);
    sim_line(still_open(dialog) ? "dialog stays open after Escape" : "dialog closed after Escape");
}

void CALLBACK tick(HWND, UINT, UINT_PTR, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), find_dialog, reinterpret_cast<LPARAM>(&dialog));
    if (dialog == nullptr && ++g_ticks < kMaxTicks) return;
    KillTimer(nullptr, g_timer);
    g_timer = 0;
    if (dialog == nullptr) return sim_line("configure: no dialog is open");
    play_user(dialog);
}

}  // namespace

void run_configure(const std::optional<std::string>& typed) {
    g_typed = typed;
    g_ticks = 0;
    g_timer = SetTimer(nullptr, 0, kTickMs, tick);
    sim_line("configure");
    gate().configure(nullptr, nullptr);
    if (g_timer != 0) {  // the call returned without a dialog the timer found
        KillTimer(nullptr, g_timer);
        g_timer = 0;
    }
    sim_line("configure returned");
}

}  // namespace sim
