// The settings dialog on Windows, where the voice client's toolkit is not at
// hand for a cross-build: a native modal dialog with the same controls, texts,
// layout and rules as the Qt one, checked and saved by the same functions.
#pragma once

#include <windows.h>

#include <string>

namespace CfgForm {

// Control ids; button1 is IDOK, so Enter anywhere in the dialog presses it.
enum ControlId : int {
    kButton1Id = IDOK,
    kLabel1Id = 1001,
    kTextBox1Id,
    kLabel2Id,
    kLabel3Id,
};

constexpr const wchar_t* kWindowTitle = L"Norvane_LINK";

class MyForm {
public:
    // The file is read when the dialog opens and written by a save; the port
    // takes effect when the plug-in starts again.
    explicit MyForm(std::string settingsPath);
    ~MyForm();
    MyForm(const MyForm&) = delete;
    MyForm& operator=(const MyForm&) = delete;

    enum class Outcome {
        Saved,
        Closed,
        NotShown
    };
    // Shows the dialog modally, centred over owner (or the screen when there is
    // none), and returns when it is closed.
    Outcome ShowDialog(HWND owner);

    HWND window = nullptr;
    HWND label1 = nullptr;
    HWND textBox1 = nullptr;
    HWND button1 = nullptr;
    HWND label2 = nullptr;  // error line, hidden until a save fails
    HWND label3 = nullptr;  // hint

private:
    static INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void InitializeComponent();
    void button1_Click();
    void ShowError(const std::string& text);
    int ScaledX(int x) const;
    int ScaledY(int y) const;
    void PlaceAndFit(HWND label, int x, int y) const;
    void CentreOver(HWND owner) const;

    std::string settingsPath_;
    HWND owner_ = nullptr;
    HFONT font_ = nullptr;
    HFONT errorFont_ = nullptr;
    double scaleX_ = 1.0;
    double scaleY_ = 1.0;
};

}  // namespace CfgForm
