// The settings dialog: the link port, checked and saved into the settings file.
// Qt 5 Widgets, the voice client's own toolkit; it lives inside the host's
// QApplication, on the host's user-interface thread.
#pragma once

#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

namespace CfgForm {

class MyForm : public QDialog {
    Q_OBJECT

public:
    // The file is read now and written by a save; the port takes effect when
    // the plug-in starts again.
    explicit MyForm(std::string settingsPath, QWidget* parent = nullptr);

    QLineEdit* textBox1 = nullptr;
    QPushButton* button1 = nullptr;
    QLabel* label1 = nullptr;
    QLabel* label2 = nullptr;  // error line, hidden until a save fails
    QLabel* label3 = nullptr;  // hint

    // How much the dialog's font is larger than the one its layout was made for.
    QSizeF LayoutScale() const;
    QPoint Scaled(int x, int y) const;
    QSize ScaledSize(int width, int height) const;

private slots:
    void button1_Click();

private:
    void InitializeComponent();
    void ShowError(const std::string& text);

    std::string settingsPath_;
};

}  // namespace CfgForm
