// The native settings dialog, shown for real (under wine on the build machine)
// and played by a second thread as a person at the keyboard: characters go to
// the field as typed, Enter and Escape go through the dialog's own message loop.
#include <windows.h>

#include <gdiplus.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "ui/dialog/settings_dialog_win32.h"

namespace {

using CfgForm::MyForm;
using Outcome = MyForm::Outcome;
namespace fs = std::filesystem;
// The longest wait in WaitFor and in OpenDialog::Result. It is a limit for a slow machine, not a
// delay: both return as soon as their condition holds.
constexpr auto kWait = std::chrono::seconds(10);

// Polls about every 5 ms until the condition holds or kWait has passed. The condition is tested
// before the clock, so it runs at least once, and it may run many times: callers use it to look up
// a window, post a message or take a new picture, and such work must bear repeating.
template <typename Condition>
bool WaitFor(Condition condition) {
    const auto until = std::chrono::steady_clock::now() + kWait;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

std::wstring TextOf(HWND window) {
    wchar_t text[256] = {};
    // Cuts the text at 255 characters plus the terminator, so an expected text must be shorter
    // than that to compare equal.
    GetWindowTextW(window, text, 256);
    return text;
}

RECT ClientRectIn(HWND dialog, HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    // GetWindowRect answers in screen coordinates. A RECT is laid out as two POINTs, so one call
    // moves both corners into the dialog's client area, where the layout is given.
    MapWindowPoints(HWND_DESKTOP, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// The layout scale the dialog must use: its font's average letter against 6x13.
struct Scale {
    double x = 1, y = 1;
    // Rounds to the nearest pixel, halves away from zero: at a scale of 1.5 a width of 77 gives
    // 115.5 and so 116. The dialog has to round the same way for the exact comparisons in the
    // layout test to hold.
    int X(int v) const { return static_cast<int>(std::lround(v * x)); }
    int Y(int v) const { return static_cast<int>(std::lround(v * y)); }
};

Scale ScaleOf(HWND control) {
    HDC dc = GetDC(control);
    // A fresh device context has the system's default font, so the control's own font must be
    // selected before measuring. The old object goes back in before the context is released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    const wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    SIZE extent{};
    GetTextExtentPoint32W(dc, letters, 52, &extent);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    // The extent of the 52 letters divided by 52 is the average width. An extent of 312 and a
    // height of 13 give 312 / 52 / 6 = 1 and 13 / 13 = 1, the unscaled layout.
    return Scale{extent.cx / 52.0 / 6.0, metrics.tmHeight / 13.0};
}

// One dialog, shown by its own thread (the user-interface thread) and found by
// its title, as a person would find it on the screen.
class OpenDialog {
public:
    explicit OpenDialog(const std::string& path) : form_(path) {
        // ShowDialog blocks until the dialog ends, so it runs on a thread of its own while the
        // test thread plays the user.
        outcome_ = std::async(std::launch::async, [this] { return form_.ShowDialog(nullptr); });
        // Ends when the window is visible, or early when ShowDialog has already returned, so a
        // dialog that cannot open does not cost the whole wait. Its result is not checked here:
        // without a window dialog_ stays null, and tests ask Shown() first. Since the search goes
        // by title, only one such dialog may be open at a time.
        WaitFor([this] {
            dialog_ = FindWindowW(L"#32770", CfgForm::kWindowTitle);
            return (dialog_ != nullptr && IsWindowVisible(dialog_)) ||
                   outcome_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        });
    }
    // A dialog still open is closed; one that will not close ends the run, so
    // that no test waits without end.
    ~OpenDialog() {
        // Result() has taken the outcome, which means that ShowDialog has returned and nothing is
        // left to close.
        if (!outcome_.valid()) return;
        const bool closed = WaitFor([this] {
            // Looks the window up anew instead of using dialog_, which is null if the window came
            // only after the constructor stopped waiting. The message is posted again in each
            // round until ShowDialog returns.
            if (HWND open = FindWindowW(L"#32770", CfgForm::kWindowTitle)) PostMessageW(open, WM_CLOSE, 0, 0);
            return outcome_.wait_for(std::chrono::milliseconds(50)) == std::future_status::ready;
        });
        if (!closed) {
            std::fputs("the settings dialog could not be closed\n", stderr);
            // Returning instead would hang: the destructor of a future from std::async blocks
            // until its task has finished.
            std::abort();
        }
    }

    // Tells whether a window was ever found and stays true after it closes; Open() asks the system
    // whether the window still exists.
    bool Shown() const { return dialog_ != nullptr; }
    bool Open() const { return dialog_ != nullptr && IsWindow(dialog_); }
    HWND Dialog() const { return dialog_; }
    HWND Item(int id) const { return GetDlgItem(dialog_, id); }
    HWND Field() const { return Item(CfgForm::kTextBox1Id); }
    HWND ErrorLine() const { return Item(CfgForm::kLabel2Id); }

    // Replaces the field's text key by key, as typed.
    void Type(const std::wstring& keys) const {
        // Selects the whole text so that the backspace removes it. WM_CHAR then passes each
        // character through the edit control's own input handling, where the length limit applies;
        // setting the text directly would bypass it. SendMessageW returns only after the dialog's
        // thread has handled the message, so the field is up to date when Type returns.
        SendMessageW(Field(), EM_SETSEL, 0, -1);
        SendMessageW(Field(), WM_CHAR, VK_BACK, 0);
        for (wchar_t key : keys) SendMessageW(Field(), WM_CHAR, key, 0);
    }
    void Press(WPARAM key) const {
        // Posted, not sent: only posted messages pass through the message loop, where a dialog
        // turns Enter and Escape into commands. The call returns before the key has any effect, so
        // callers must wait for the outcome.
        PostMessageW(Field(), WM_KEYDOWN, key, 0);
        // The two top bits mark the key as having been down and now being released.
        PostMessageW(Field(), WM_KEYUP, key, 0xC0000000);
    }
    // Enter; true when the dialog then shows an error line and stays open.
    bool EnterShowsError() const {
        Press(VK_RETURN);
        // The wait also ends when the dialog closes, so that an unexpected save fails quickly; the
        // final Open() tells the two endings apart. An error line still visible from an earlier
        // Enter would satisfy the wait at once, so this suits the first refused input of a dialog.
        return WaitFor([this] { return !Open() || IsWindowVisible(ErrorLine()); }) && Open();
    }
    // Enter; true when the dialog then closes.
    bool EnterCloses() const {
        Press(VK_RETURN);
        return WaitFor([this] { return !Open(); });
    }
    Outcome Result() {
        // On a timeout the future stays valid, so the destructor still tries to close the dialog.
        if (outcome_.wait_for(kWait) != std::future_status::ready) {
            ADD_FAILURE() << "the dialog did not close";
            return Outcome::NotShown;
        }
        // get() empties the future, so Result() may be called once per dialog. The destructor then
        // has nothing to do.
        return outcome_.get();
    }

private:
    // Must be declared before outcome_. Members are destroyed in reverse order, so the future
    // waits for the thread that uses form_ before form_ itself goes away.
    MyForm form_;
    std::future<Outcome> outcome_;
    HWND dialog_ = nullptr;
};

// Gives each test an empty folder of its own under the temporary directory. The settings file is
// not created there, so a test starts without one unless it calls Write.
class SettingsDialogWin32Test : public testing::Test {
protected:
    void SetUp() override {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("norvane-dialog-") + info->name() + "-" + std::to_string(GetCurrentProcessId());
        // A parameterised test has a name such as "Test/0"; the slash would otherwise split the
        // folder name into two levels.
        std::replace(name.begin(), name.end(), '/', '-');
        dir_ = fs::temp_directory_path() / name;
        // Process ids are reused, so a folder left by an earlier run could bear the same name.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // With an error code remove_all does not throw, so a file still in use cannot fail a test
        // that has passed.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string Path() const { return (dir_ / "Norvane[LINK].ini").string(); }
    std::string File() const {
        // Binary, so that \r\n reaches the comparison unchanged. A missing file reads as an empty
        // string; tests that must tell the two apart ask fs::exists.
        std::ifstream in(Path(), std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // Binary keeps the given line ends as they are. The temporary stream closes at the end of the
    // statement, so the content is on file before a dialog opens it.
    void Write(const std::string& content) const { std::ofstream(Path(), std::ios::binary) << content; }

    fs::path dir_;
};

TEST_F(SettingsDialogWin32Test, WithoutAFileShowsTheDefaultAndEnterCreatesTheFile) {
    OpenDialog dialog(Path());
    ASSERT_TRUE(dialog.Shown()) << "no dialog appeared";
    EXPECT_EQ(TextOf(dialog.Dialog()), L"Norvane_LINK");
    EXPECT_EQ(TextOf(dialog.Item(CfgForm::kLabel1Id)), L"Link-Port:");
    EXPECT_EQ(TextOf(dialog.Field()), L"26001");
    EXPECT_EQ(TextOf(dialog.Item(CfgForm::kButton1Id)), L"Save");
    EXPECT_EQ(TextOf(dialog.Item(CfgForm::kLabel3Id)), L"IMPORTANT: After saving the Plugin restart...");
    EXPECT_FALSE(IsWindowVisible(dialog.ErrorLine()));
    EXPECT_TRUE(dialog.EnterCloses());
    EXPECT_EQ(dialog.Result(), Outcome::Saved);
    EXPECT_EQ(File(), "[LINKSettings]\r\nPORT=26001\r\n");
}

TEST_F(SettingsDialogWin32Test, ASixthCharacterCannotBeTyped) {
    // The comment line and the other section must survive the save: only the value of PORT may
    // change.
    Write("; mine\r\n[LINKSettings]\r\nPORT=26001\r\n[Other]\r\nX=1\r\n");
    OpenDialog dialog(Path());
    ASSERT_TRUE(dialog.Shown());
    // The field takes five characters, so the last digit is dropped and "270001" becomes "27000".
    dialog.Type(L"270001");
    EXPECT_EQ(TextOf(dialog.Field()), L"27000");
    EXPECT_TRUE(dialog.EnterCloses());
    EXPECT_EQ(dialog.Result(), Outcome::Saved);
    EXPECT_EQ(File(), "; mine\r\n[LINKSettings]\r\nPORT=27000\r\n[Other]\r\nX=1\r\n");
}

// One typed text that must not be saved. Both parameterised suites use it, each with the error
// line it expects.
struct Refused {
    const wchar_t* typed;
};

class RefusedInputTest : public SettingsDialogWin32Test, public testing::WithParamInterface<Refused> {};

// Refused, then corrected: the error line shows, nothing is written, the next
// valid save hides it and closes the dialog.
TEST_P(RefusedInputTest, ShowsTheNumberErrorThenAValidSaveCloses) {
    OpenDialog dialog(Path());
    ASSERT_TRUE(dialog.Shown());
    dialog.Type(GetParam().typed);
    ASSERT_TRUE(dialog.EnterShowsError());
    EXPECT_EQ(TextOf(dialog.ErrorLine()), L"ERROR: Numbers only!!");
    EXPECT_FALSE(fs::exists(Path())) << "nothing is written";
    // Four characters, so it fits the field. The blanks around the number are accepted but not
    // written: the file gets PORT=80.
    dialog.Type(L" 80 ");
    EXPECT_TRUE(dialog.EnterCloses());
    EXPECT_EQ(dialog.Result(), Outcome::Saved);
    EXPECT_EQ(File(), "[LINKSettings]\r\nPORT=80\r\n");
}

// "80a" and "1e3" begin with digits, so a parser that stops at the first bad character would take
// them for 80 and 1. The empty field counts as not a number too, not as the default port.
INSTANTIATE_TEST_SUITE_P(Cases, RefusedInputTest,
                         testing::Values(Refused{L"80a"}, Refused{L"1e3"}, Refused{L""}, Refused{L"+-1"}));

class OutOfRangeTest : public SettingsDialogWin32Test, public testing::WithParamInterface<Refused> {};

// Numbers the link cannot use as its port: the range line, nothing written,
// the dialog open; the highest port saves.
TEST_P(OutOfRangeTest, ShowsTheRangeErrorThenTheHighestPortSaves) {
    OpenDialog dialog(Path());
    ASSERT_TRUE(dialog.Shown());
    dialog.Type(GetParam().typed);
    ASSERT_TRUE(dialog.EnterShowsError());
    EXPECT_EQ(TextOf(dialog.ErrorLine()), L"ERROR: Port 1-65535 only!!");
    EXPECT_FALSE(fs::exists(Path())) << "nothing is written";
    dialog.Type(L"65535");
    EXPECT_TRUE(dialog.EnterCloses());
    EXPECT_EQ(dialog.Result(), Outcome::Saved);
    EXPECT_EQ(File(), "[LINKSettings]\r\nPORT=65535\r\n");
}

// 0 and 65536 lie just outside the two ends of the range, and 99999 is the largest number that
// five characters can hold. "-1" is a well-formed number, so it must get the range line and not
// the one for non-numbers.
INSTANTIATE_TEST_SUITE_P(Cases, OutOfRangeTest,
                         testing::Values(Refused{L"0"}, Refused{L"-1"}, Refused{L"65536"}, Refused{L"99999"}));

TEST_F(SettingsDialogWin32Test, AHandEditedLongNumberIsShownAsTheFileHasItAndRefusedWithTheRangeLine) {
    Write("[LINKSettings]\r\nPORT=99999999999\r\n");
    OpenDialog dialog(Path());
    ASSERT_TRUE(dialog.Shown());
    // Eleven digits although typing stops at five: the limit holds for input by the user, not for
    // text the program sets. The value also exceeds 32 bits, and must still count as a number out
    // of range.
    EXPECT_EQ(TextOf(dialog.Field()), L"99999999999");
    ASSERT_TRUE(dialog.EnterShowsError());
    EXPECT_EQ(TextOf(dialog.ErrorLine()), L"ERROR: Port 1-65535 only!!");
    dialog.Press(VK_ESCAPE);
    EXPECT_EQ(dialog.Result(), Outcome::Closed);
    EXPECT_EQ(File(), "[LINKSettings]\r\nPORT=99999999999\r\n");
}

// Where and why, seen whole: the error line takes the lines it needs and the
// dialog grows around it, the controls below it.
TEST_F(SettingsDialogWin32Test, AFailedWriteSaysWhereAndWhyAndTheDialogStaysOpen) {
    // The folders in this path are not created, so opening the file for writing fails with "no
    // such file or directory".
    const std::string unwritable = (dir_ / "missing-folder" / "with-a-long-name" / "Norvane[LINK].ini").string();
    OpenDialog dialog(unwritable);
    ASSERT_TRUE(dialog.Shown());
    // Taken before Enter, as the size to compare with once the error line has made the dialog
    // grow.
    RECT before{};
    GetClientRect(dialog.Dialog(), &before);
    ASSERT_TRUE(dialog.EnterShowsError());
    // Three parts, each on its own line: what failed, the normalised path and the system's reason.
    // The reason comes from the standard library, so the test does not depend on its wording.
    const std::string expected = "ERROR: could not write the settings file\n" +
                                 fs::path(unwritable).lexically_normal().string() + "\n" +
                                 std::make_error_code(std::errc::no_such_file_or_directory).message();
    // Widens byte by byte, which is right for ASCII only; the path of the temporary folder has to
    // be plain ASCII for this comparison.
    EXPECT_EQ(TextOf(dialog.ErrorLine()), std::wstring(expected.begin(), expected.end()));
    RECT client{};
    GetClientRect(dialog.Dialog(), &client);
    EXPECT_GT(client.bottom, before.bottom) << "the dialog grew";
    const RECT error = ClientRectIn(dialog.Dialog(), dialog.ErrorLine());
    const RECT field = ClientRectIn(dialog.Dialog(), dialog.Field());
    const RECT label1 = ClientRectIn(dialog.Dialog(), dialog.Item(CfgForm::kLabel1Id));
    const RECT button = ClientRectIn(dialog.Dialog(), dialog.Item(CfgForm::kButton1Id));
    const RECT hint = ClientRectIn(dialog.Dialog(), dialog.Item(CfgForm::kLabel3Id));
    EXPECT_GT(error.bottom - error.top, field.bottom - field.top) << "more than one line high";
    EXPECT_TRUE(error.left >= 0 && error.right <= client.right && error.top >= 0) << "inside the dialog";
    // From here on the order from top to bottom is checked: error line, label and field, button,
    // hint, lower edge. No control may overlap the one below it after the move.
    EXPECT_LE(error.bottom, label1.top);
    EXPECT_LE(error.bottom, field.top);
    EXPECT_LE(field.bottom, button.top);
    EXPECT_LE(button.bottom, hint.top);
    EXPECT_LE(hint.bottom, client.bottom);
    dialog.Press(VK_ESCAPE);
    EXPECT_EQ(dialog.Result(), Outcome::Closed);
    EXPECT_FALSE(fs::exists(unwritable));
}

TEST_F(SettingsDialogWin32Test, EscapeWritesNothing) {
    OpenDialog dialog(Path());
    ASSERT_TRUE(dialog.Shown());
    dialog.Type(L"27000");
    dialog.Press(VK_ESCAPE);
    EXPECT_EQ(dialog.Result(), Outcome::Closed);
    EXPECT_FALSE(fs::exists(Path()));
}

TEST_F(SettingsDialogWin32Test, LayoutFontsAndWindowAreTheGivenOnes) {
    OpenDialog dialog(Path());
    ASSERT_TRUE(dialog.Shown());
    const HWND window = dialog.Dialog();
    const Scale scale = ScaleOf(dialog.Field());
    EXPECT_GT(scale.x, 0.5);
    EXPECT_GT(scale.y, 0.5);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, scale.X(284));
    EXPECT_EQ(client.bottom, scale.Y(146));

    struct Placed {
        int id, x, y, width, height;  // width 0: sized to its text
    };
    const Placed placed[] = {{CfgForm::kLabel1Id, 54, 35, 0, 0},
                             {CfgForm::kTextBox1Id, 122, 32, 77, 20},
                             {CfgForm::kButton1Id, 103, 58, 75, 23},
                             {CfgForm::kLabel2Id, 83, 9, 0, 0},
                             {CfgForm::kLabel3Id, 24, 109, 0, 0}};
    for (const Placed& p : placed) {
        const RECT r = ClientRectIn(window, dialog.Item(p.id));
        EXPECT_EQ(r.left, scale.X(p.x)) << p.id;
        EXPECT_EQ(r.top, scale.Y(p.y)) << p.id;
        if (p.width != 0) {
            EXPECT_EQ(r.right - r.left, scale.X(p.width)) << p.id;
            EXPECT_EQ(r.bottom - r.top, scale.Y(p.height)) << p.id;
        }
        EXPECT_LE(r.right, client.right) << p.id << " lies inside the window";
        EXPECT_LE(r.bottom, client.bottom) << p.id;
    }
    // The labels fit their texts: the field does not cover "Link-Port:".
    EXPECT_LE(ClientRectIn(window, dialog.Item(CfgForm::kLabel1Id)).right, ClientRectIn(window, dialog.Field()).left);

    LOGFONTW base{}, error{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog.Field(), WM_GETFONT, 0, 0)), sizeof base, &base);
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(dialog.ErrorLine(), WM_GETFONT, 0, 0)), sizeof error, &error);
    EXPECT_STREQ(base.lfFaceName, L"Microsoft Sans Serif");
    EXPECT_STREQ(error.lfFaceName, L"Microsoft Sans Serif");
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(-base.lfHeight, std::lround(8.25 * GetDeviceCaps(screen, LOGPIXELSY) / 72.0)) << "8.25 point";
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(base.lfWeight, FW_NORMAL);
    EXPECT_FALSE(base.lfItalic);
    EXPECT_EQ(error.lfWeight, FW_BOLD);
    EXPECT_TRUE(error.lfItalic);
    EXPECT_EQ(error.lfHeight, base.lfHeight);

    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0) << "fixed size, no minimise/maximise";
    EXPECT_NE(style & WS_SYSMENU, 0);
    EXPECT_NE(exStyle & WS_EX_DLGMODALFRAME, 0) << "no window icon";
    EXPECT_EQ(exStyle & WS_EX_APPWINDOW, 0);
    EXPECT_NE(GetWindow(window, GW_OWNER), nullptr) << "owned, so no task-bar entry";
    EXPECT_EQ(SendMessageW(dialog.Field(), EM_GETLIMITTEXT, 0, 0), 5);
    EXPECT_EQ(LOWORD(SendMessageW(window, DM_GETDEFID, 0, 0)), CfgForm::kButton1Id);
}

// ---- Screenshot and colours ------------------------------------------------

struct Picture {
    // Owned by whoever called Capture and to be freed with DeleteObject. The struct does not free
    // it, and copies share the handle.
    HBITMAP bitmap = nullptr;
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;  // top-down, RGB()
};

Picture Capture(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    Picture picture;
    picture.width = r.right - r.left;
    picture.height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    picture.bitmap = CreateCompatibleBitmap(screen, picture.width, picture.height);
    HGDIOBJ old = SelectObject(memory, picture.bitmap);
    // What the screen shows there, as a person sees it.
    BitBlt(memory, 0, 0, picture.width, picture.height, screen, r.left, r.top, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context, so it is taken out
    // before its pixels are read.
    SelectObject(memory, old);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = picture.width;
    // A negative height asks for the rows from top to bottom, so that row 0 of the pixels is the
    // top of the window.
    info.bmiHeader.biHeight = -picture.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> raw(static_cast<std::size_t>(picture.width) * picture.height);
    GetDIBits(memory, picture.bitmap, 0, picture.height, raw.data(), &info, DIB_RGB_COLORS);
    // The raw value has red in bits 16 to 23, while a COLORREF has it in the lowest byte. Raw
    // 0x00DC143C becomes RGB(0xDC, 0x14, 0x3C), which is 0x003C14DC.
    for (DWORD bgr : raw) picture.pixels.push_back(RGB((bgr >> 16) & 0xFF, (bgr >> 8) & 0xFF, bgr & 0xFF));
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return picture;
}

// Pixels of exactly this colour inside a control's rectangle.
int CountColour(const Picture& picture, HWND window, HWND control, COLORREF colour) {
    RECT frame{}, r{};
    GetWindowRect(window, &frame);
    GetWindowRect(control, &r);
    int count = 0;
    // Both rectangles are in screen coordinates, so subtracting the window's corner gives
    // positions in the picture: a control at 130 in a window at 100 starts in column 30. Parts
    // outside the picture are not counted.
    for (LONG y = r.top - frame.top; y < r.bottom - frame.top && y < picture.height; ++y) {
        for (LONG x = r.left - frame.left; x < r.right - frame.left && x < picture.width; ++x) {
            if (x >= 0 && y >= 0 && picture.pixels[static_cast<std::size_t>(y) * picture.width + x] == colour) ++count;
        }
    }
    return count;
}

// The number of pixels CountColour looks at when the control lies wholly inside the picture.
int Area(HWND control) {
    RECT r{};
    GetWindowRect(control, &r);
    return (r.right - r.left) * (r.bottom - r.top);
}

bool SavePng(HBITMAP bitmap, const fs::path& file) {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR token = 0;
    if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return false;
    bool saved = false;
    {
        // Lives in a block of its own, since GDI+ objects must be destroyed before
        // GdiplusShutdown.
        Gdiplus::Bitmap image(bitmap, nullptr);
        // The PNG encoder's class id.
        const CLSID png = {0x557cf406, 0x1a04, 0x11d3, {0x9a, 0x73, 0x00, 0x00, 0xf8, 0x1e, 0xf3, 0x2e}};
        saved = image.Save(file.wstring().c_str(), &png, nullptr) == Gdiplus::Ok;
    }
    Gdiplus::GdiplusShutdown(token);
    return saved;
}

TEST_F(SettingsDialogWin32Test, ColoursOnScreenAndScreenshots) {
    OpenDialog dialog(Path());
    ASSERT_TRUE(dialog.Shown());
    const HWND window = dialog.Dialog();
    const fs::path artifacts = NORVANE_ARTIFACTS_DIR;
    fs::create_directories(artifacts);
    // The pointer size names the build, so the pictures of a 32-bit and a 64-bit run can lie in
    // one folder.
    const std::string bits = sizeof(void*) == 8 ? "win64" : "win32";

    // The pictures for people: the dialog as it opens, and with the error line.
    // The screen may show the dialog a moment after it is there: wait until
    // the hint's text is on it, whatever its colour.
    Picture picture;
    WaitFor([&] {
        // Each round frees the picture of the round before; in the first round the handle is null.
        DeleteObject(picture.bitmap);
        picture = Capture(window);
        const HWND hint = dialog.Item(CfgForm::kLabel3Id);
        const int background = CountColour(picture, window, hint, GetSysColor(COLOR_BTNFACE));
        // No background pixel means that the dialog is not on the screen yet, and nothing but
        // background that the text is still to come. Only a mixture shows a painted hint.
        return background > 0 && background < Area(hint);
    });
    EXPECT_GT(CountColour(picture, window, dialog.Item(CfgForm::kLabel3Id), RGB(0, 0, 0x80)), 20) << "navy hint";
    // The counterpart to the check above: the ordinary label must not be navy as well.
    EXPECT_EQ(CountColour(picture, window, dialog.Item(CfgForm::kLabel1Id), RGB(0, 0, 0x80)), 0);
    EXPECT_TRUE(SavePng(picture.bitmap, artifacts / ("settings-dialog-" + bits + ".png")));
    DeleteObject(picture.bitmap);

    dialog.Type(L"80a");
    ASSERT_TRUE(dialog.EnterShowsError());
    // Shown is not yet painted: on a busy machine the paint comes later.
    picture = Picture{};
    WaitFor([&] {
        DeleteObject(picture.bitmap);
        picture = Capture(window);
        // Counts exact matches only; pixels blended with the background by font smoothing do not
        // count.
        return CountColour(picture, window, dialog.ErrorLine(), RGB(0xDC, 0x14, 0x3C)) > 20;
    });
    EXPECT_GT(CountColour(picture, window, dialog.ErrorLine(), RGB(0xDC, 0x14, 0x3C)), 20) << "crimson error line";
    EXPECT_TRUE(SavePng(picture.bitmap, artifacts / ("settings-dialog-error-" + bits + ".png")));
    DeleteObject(picture.bitmap);

    // The write error, its path and reason on lines of their own in the grown
    // dialog: a second dialog, once the first (of the same title) has closed.
    dialog.Press(VK_ESCAPE);
    // Waits until ShowDialog has returned. Otherwise the search by title could find the first
    // dialog again instead of the second.
    EXPECT_EQ(dialog.Result(), Outcome::Closed);
    OpenDialog failing((dir_ / "missing-folder" / "Norvane[LINK].ini").string());
    ASSERT_TRUE(failing.Shown());
    ASSERT_TRUE(failing.EnterShowsError());
    WaitFor([&] {
        DeleteObject(picture.bitmap);
        picture = Capture(failing.Dialog());
        // A higher count than for the short message, as this text fills several lines.
        return CountColour(picture, failing.Dialog(), failing.ErrorLine(), RGB(0xDC, 0x14, 0x3C)) > 60;
    });
    EXPECT_GT(CountColour(picture, failing.Dialog(), failing.ErrorLine(), RGB(0xDC, 0x14, 0x3C)), 60);
    EXPECT_TRUE(SavePng(picture.bitmap, artifacts / ("settings-dialog-write-error-" + bits + ".png")));
    DeleteObject(picture.bitmap);
}

}  // namespace
