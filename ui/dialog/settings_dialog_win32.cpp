#include "ui/dialog/settings_dialog_win32.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <utility>

#include "state/exception_guard.h"
#include "settings/port_setting.h"

namespace CfgForm {
namespace {

// Five characters hold the highest port number, 65535.
constexpr int kFieldMaxLength = 5;
constexpr COLORREF kCrimson = RGB(0xDC, 0x14, 0x3C);
constexpr COLORREF kNavy = RGB(0x00, 0x00, 0x80);
constexpr double kFontPoints = 8.25;
// The layout is given in pixels for a font whose average letter is 6 pixels
// wide and 13 high; with another font everything grows or shrinks with it.
constexpr double kBaseCharWidth = 6.0;
constexpr double kBaseCharHeight = 13.0;
constexpr int kClientWidth = 284;
constexpr int kClientHeight = 146;
// Left and right of an error line that spans the dialog.
constexpr int kMargin = 12;
// Fixed border, title and close button; no minimise or maximise button.
constexpr DWORD kWindowStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
// No window icon.
constexpr DWORD kWindowExStyle = WS_EX_DLGMODALFRAME;

// The first call only measures and the second fills the buffer. The byte count is passed
// explicitly, so no terminator is counted; empty text returns early because the API treats a zero
// length as an error.
std::wstring Wide(const std::string& text) {
    if (text.empty()) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string Utf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                        nullptr);
    return narrow;
}

std::wstring WindowText(HWND window) {
    // The reported length leaves out the terminator that GetWindowTextW writes, hence the extra
    // element; the resize to the number of characters copied drops it again.
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

HFONT MakeFont(bool emphasised) {
    HDC screen = GetDC(nullptr);
    // A negative height asks for the character height rather than the line's cell height. At 96
    // dots per inch, 8.25 * 96 / 72 gives 11, so the height passed is -11.
    const int height = -static_cast<int>(std::lround(kFontPoints * GetDeviceCaps(screen, LOGPIXELSY) / 72.0));
    ReleaseDC(nullptr, screen);
    return CreateFontW(height, 0, 0, 0, emphasised ? FW_BOLD : FW_NORMAL, emphasised ? TRUE : FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, L"Microsoft Sans Serif");
}

// Measures a single line. The font has to be selected first because a fresh device context carries
// the system's default one, and the old font goes back before the context is released.
SIZE TextSize(HWND control, HFONT font, const std::wstring& text) {
    SIZE size{0, 0};
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, font);
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size;
}

// The size of a text of one or more lines, as a static control draws it.
SIZE TextBlockSize(HWND control, HFONT font, const std::wstring& text) {
    // DT_CALCRECT draws nothing and only grows the box to fit. DT_NOPREFIX counts an ampersand as
    // an ordinary character, matching the SS_NOPREFIX style of the labels.
    RECT box{0, 0, 0, 0};
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, font);
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return SIZE{box.right - box.left, box.bottom - box.top};
}

HWND MakeControl(HWND parent, const wchar_t* windowClass, const std::wstring& text, DWORD style, DWORD exStyle, int id,
                 HFONT font) {
    HWND control = CreateWindowExW(exStyle, windowClass, text.c_str(), WS_CHILD | style, 0, 0, 0, 0, parent,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(parent, GWLP_HINSTANCE)), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

// An empty in-memory dialog: the controls are made in code, in pixels, so the
// dialog needs no resource and no dialog units.
struct alignas(4) EmptyDialogTemplate {
    // The system reads these three words straight after the header: zero means no menu, the
    // standard dialog class and an empty title. The header's item count is zero too, and the
    // template must start on a four-byte boundary.
    DLGTEMPLATE head;
    WORD menu;
    WORD windowClass;
    WORD title;
};

}  // namespace

MyForm::MyForm(std::string settingsPath) : settingsPath_(std::move(settingsPath)) {}

MyForm::~MyForm() {
    // The controls that used these fonts are gone by now, since ShowDialog returns only after its
    // window has been destroyed.
    if (font_ != nullptr) DeleteObject(font_);
    if (errorFont_ != nullptr) DeleteObject(errorFont_);
}

MyForm::Outcome MyForm::ShowDialog(HWND owner) {
    // An owned window has no task-bar entry; without a host window a hidden
    // one stands in as the owner.
    HWND standIn = nullptr;
    if (owner == nullptr) {
        standIn = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    }
    owner_ = owner;
    EmptyDialogTemplate layout{};
    layout.head.style = kWindowStyle;
    layout.head.dwExtendedStyle = kWindowExStyle;
    HMODULE module = nullptr;
    // Finds the module that contains this code, which need not be the host's executable. The
    // reference count stays unchanged, so there is nothing to release.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&MyForm::DialogProc), &module);
    const INT_PTR result = DialogBoxIndirectParamW(module, &layout.head, owner != nullptr ? owner : standIn,
                                                   &MyForm::DialogProc, reinterpret_cast<LPARAM>(this));
    if (standIn != nullptr) DestroyWindow(standIn);
    window = nullptr;
    // A dialog that fails to open returns 0 or -1, neither of which is IDOK or IDCANCEL, so every
    // other result counts as NotShown.
    if (result == IDOK) return Outcome::Saved;
    return result == IDCANCEL ? Outcome::Closed : Outcome::NotShown;
}

INT_PTR CALLBACK MyForm::DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Nothing may leave a window procedure by exception.
    return norvane::Guarded(
        [&]() -> INT_PTR {
            if (message == WM_INITDIALOG) {
                auto* form = reinterpret_cast<MyForm*>(lParam);
                SetWindowLongPtrW(dialog, DWLP_USER, lParam);
                form->window = dialog;
                form->InitializeComponent();
                SetFocus(form->textBox1);
                return FALSE;  // focus set here
            }
            auto* form = reinterpret_cast<MyForm*>(GetWindowLongPtrW(dialog, DWLP_USER));
            if (form == nullptr) return FALSE;
            switch (message) {
                case WM_COMMAND:
                    if (LOWORD(wParam) == kButton1Id) {
                        form->button1_Click();
                        return TRUE;
                    }
                    if (LOWORD(wParam) == IDCANCEL) {  // Escape or the close button: nothing is written
                        EndDialog(dialog, IDCANCEL);
                        return TRUE;
                    }
                    return FALSE;
                case WM_CTLCOLORSTATIC: {
                    const auto control = reinterpret_cast<HWND>(lParam);
                    if (control != form->label2 && control != form->label3) return FALSE;
                    const auto dc = reinterpret_cast<HDC>(wParam);
                    SetTextColor(dc, control == form->label2 ? kCrimson : kNavy);
                    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
                    return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
                }
                default: return FALSE;
            }
        },
        FALSE);
}

// With letters averaging 7 pixels, scaleX_ is 7/6 and a layout x of 54 becomes 63.
int MyForm::ScaledX(int x) const { return static_cast<int>(std::lround(x * scaleX_)); }
int MyForm::ScaledY(int y) const { return static_cast<int>(std::lround(y * scaleY_)); }

void MyForm::PlaceAndFit(HWND label, int x, int y) const {
    const SIZE size =
        TextSize(label, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)), WindowText(label));
    SetWindowPos(label, nullptr, ScaledX(x), ScaledY(y), size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

void MyForm::CentreOver(HWND owner) const {
    RECT area{};
    // Without a usable owner rectangle the primary monitor's work area is used. For an owner from
    // x 100 to 900 and a dialog 300 wide, the left edge is 100 + (800 - 300) / 2 = 350.
    if (owner == nullptr || !GetWindowRect(owner, &area)) {
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    }
    RECT frame{};
    GetWindowRect(window, &frame);
    const LONG width = frame.right - frame.left;
    const LONG height = frame.bottom - frame.top;
    SetWindowPos(window, nullptr, area.left + (area.right - area.left - width) / 2,
                 area.top + (area.bottom - area.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MyForm::InitializeComponent() {
    font_ = MakeFont(false);
    errorFont_ = MakeFont(true);
    {
        const std::wstring letters = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
        const SIZE extent = TextSize(window, font_, letters);
        TEXTMETRICW metrics{};
        HDC dc = GetDC(window);
        HGDIOBJ old = SelectObject(dc, font_);
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(window, dc);
        if (extent.cx > 0) scaleX_ = extent.cx / static_cast<double>(letters.size()) / kBaseCharWidth;
        if (metrics.tmHeight > 0) scaleY_ = metrics.tmHeight / kBaseCharHeight;
    }
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);

    label1 = MakeControl(window, L"STATIC", L"Link-Port:", WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, kLabel1Id, font_);
    PlaceAndFit(label1, 54, 35);

    const std::wstring defaultPort = std::to_wstring(norvane::kDefaultPort);
    textBox1 = MakeControl(window, L"EDIT", defaultPort.c_str(), WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL,
                           WS_EX_CLIENTEDGE, kTextBox1Id, font_);
    SetWindowPos(textBox1, nullptr, ScaledX(122), ScaledY(32), ScaledX(77), ScaledY(20), SWP_NOZORDER);
    SendMessageW(textBox1, EM_SETLIMITTEXT, kFieldMaxLength, 0);

    button1 = MakeControl(window, L"BUTTON", L"Save", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, kButton1Id, font_);
    SetWindowPos(button1, nullptr, ScaledX(103), ScaledY(58), ScaledX(75), ScaledY(23), SWP_NOZORDER);

    label2 = MakeControl(window, L"STATIC", L" ", SS_LEFT | SS_NOPREFIX, 0, kLabel2Id, errorFont_);  // hidden
    PlaceAndFit(label2, 83, 9);

    label3 = MakeControl(window, L"STATIC", L"IMPORTANT: After saving the Plugin restart...",
                         WS_VISIBLE | SS_LEFT | SS_NOPREFIX, 0, kLabel3Id, font_);
    PlaceAndFit(label3, 24, 109);

    SetWindowTextW(window, kWindowTitle);
    RECT frame{0, 0, ScaledX(kClientWidth), ScaledY(kClientHeight)};
    AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle);
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CentreOver(owner_);

    // The file's number reaches the field whole, also a hand-edited one longer
    // than the field lets anyone type.
    const std::wstring port = Wide(norvane::PortForDialog(settingsPath_));
    if (port.size() > static_cast<std::size_t>(kFieldMaxLength)) {
        SendMessageW(textBox1, EM_SETLIMITTEXT, port.size(), 0);
    }
    SetWindowTextW(textBox1, port.c_str());
}

void MyForm::ShowError(const std::string& text) {
    const std::wstring wide = Wide(text);
    SetWindowTextW(label2, wide.c_str());
    // One line stands where the layout puts it; a longer one (the file's
    // path and the system's reason) starts at the left margin, and the
    // controls below move down and the dialog widens as far as it needs.
    const bool oneLine = text.find('\n') == std::string::npos;
    const SIZE size = TextBlockSize(label2, errorFont_, wide);
    const int x = oneLine ? ScaledX(83) : ScaledX(kMargin);
    SetWindowPos(label2, nullptr, x, ScaledY(9), size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    // The height beyond one line: three lines of 13 pixels give 39 - 13 = 26. The controls are
    // placed from the layout's constants plus this, so repeated errors do not add up and a
    // one-line error restores the original places.
    const int extra = oneLine ? 0 : static_cast<int>(size.cy - TextBlockSize(label2, errorFont_, L" ").cy);
    const auto moveDown = [&](HWND control, int left, int top) {
        SetWindowPos(control, nullptr, ScaledX(left), ScaledY(top) + extra, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    moveDown(label1, 54, 35);
    moveDown(textBox1, 122, 32);
    moveDown(button1, 103, 58);
    moveDown(label3, 24, 109);
    // At scale 1, a block 400 pixels wide needs 12 + 400 + 12 = 424, which beats the normal 284; a
    // narrow one keeps the normal width.
    const int width = std::max(ScaledX(kClientWidth), x + static_cast<int>(size.cx) + ScaledX(kMargin));
    RECT frame{0, 0, width, ScaledY(kClientHeight) + extra};
    AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle);
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(label2, SW_SHOW);
    InvalidateRect(label2, nullptr, TRUE);
    UpdateWindow(window);  // drawn before the next key is read
}

void MyForm::button1_Click() {
    // The text goes over as typed, and SavePortText decides whether it is accepted. On failure the
    // field keeps its content, so the user can correct it and press Save again.
    const norvane::PortSaveResult result = norvane::SavePortText(Utf8(WindowText(textBox1)), settingsPath_);
    if (result.outcome != norvane::PortSave::Saved) {
        ShowError(result.error);
        return;
    }
    SetWindowTextW(label2, L" ");
    ShowWindow(label2, SW_HIDE);
    // EndDialog only marks the dialog as finished; it closes after this handler returns, and
    // ShowDialog then turns IDOK into Outcome::Saved.
    EndDialog(window, IDOK);
}

}  // namespace CfgForm
