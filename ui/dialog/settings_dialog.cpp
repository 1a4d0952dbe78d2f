#include "ui/dialog/settings_dialog.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <utility>

#include "settings/port_setting.h"

namespace CfgForm {
namespace {
// Texts are built at run time (never QStringLiteral): Qt may keep a text in a
// cache past the dialog, and the host can unload the plug-in, and with it any
// text stored in the library's own memory.
constexpr int kFieldMaxLength = 5;
// Left and right of an error line that spans the dialog.
constexpr int kMargin = 12;
const QColor kCrimson(0xDC, 0x14, 0x3C);
const QColor kNavy(0x00, 0x00, 0x80);

// The layout is given in pixels for a font whose average letter is 6 pixels
// wide and 13 high; with another font everything grows or shrinks with it.
constexpr double kBaseCharWidth = 6.0;
constexpr double kBaseCharHeight = 13.0;

QFont BaseFont() {
    QFont font(QString::fromUtf8("Microsoft Sans Serif"));
    font.setPointSizeF(8.25);
    return font;
}

void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}
}  // namespace

MyForm::MyForm(std::string settingsPath, QWidget* parent) : QDialog(parent), settingsPath_(std::move(settingsPath)) {
    InitializeComponent();
}

QSizeF MyForm::LayoutScale() const {
    const QFontMetricsF metrics(font());
    const QString letters = QString::fromUtf8("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    return QSizeF(metrics.horizontalAdvance(letters) / letters.size() / kBaseCharWidth,
                  metrics.height() / kBaseCharHeight);
}

QPoint MyForm::Scaled(int x, int y) const {
    const QSizeF scale = LayoutScale();
    return QPoint(qRound(x * scale.width()), qRound(y * scale.height()));
}

QSize MyForm::ScaledSize(int width, int height) const {
    const QPoint corner = Scaled(width, height);
    return QSize(corner.x(), corner.y());
}

void MyForm::InitializeComponent() {
    setFont(BaseFont());

    label1 = new QLabel(QString::fromUtf8("Link-Port:"), this);
    label1->move(Scaled(54, 35));
    label1->adjustSize();

    textBox1 = new QLineEdit(QString::number(norvane::kDefaultPort), this);
    textBox1->setGeometry(QRect(Scaled(122, 32), ScaledSize(77, 20)));
    textBox1->setMaxLength(kFieldMaxLength);

    button1 = new QPushButton(QString::fromUtf8("Save"), this);
    button1->setGeometry(QRect(Scaled(103, 58), ScaledSize(75, 23)));
    button1->setDefault(true);  // Enter anywhere in the dialog presses it
    connect(button1, &QPushButton::clicked, this, &MyForm::button1_Click);

    label2 = new QLabel(QString::fromUtf8(" "), this);
    QFont errorFont = BaseFont();
    errorFont.setBold(true);
    errorFont.setItalic(true);
    label2->setFont(errorFont);
    SetTextColour(label2, kCrimson);
    label2->move(Scaled(83, 9));
    label2->adjustSize();
    label2->hide();

    label3 = new QLabel(QString::fromUtf8("IMPORTANT: After saving the Plugin restart..."), this);
    SetTextColour(label3, kNavy);
    label3->move(Scaled(24, 109));
    label3->adjustSize();

    setTabOrder(textBox1, button1);
    setWindowTitle(QString::fromUtf8("Norvane_LINK"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::CustomizeWindowHint);
    setFixedSize(ScaledSize(284, 146));
    setModal(true);

    // The file's number reaches the field whole, also a hand-edited one longer
    // than the field lets anyone type.
    const QString port = QString::fromStdString(norvane::PortForDialog(settingsPath_));
    if (port.size() > kFieldMaxLength) textBox1->setMaxLength(port.size());
    textBox1->setText(port);
}

void MyForm::ShowError(const std::string& text) {
    label2->setText(QString::fromStdString(text));
    label2->adjustSize();
    // One line stands where the layout puts it; a longer one (the file's
    // path and the system's reason) starts at the left margin, and the
    // controls below move down and the dialog widens as far as it needs.
    const bool oneLine = text.find('\n') == std::string::npos;
    label2->move(oneLine ? Scaled(83, 9) : Scaled(kMargin, 9));
    const int extra = oneLine ? 0 : label2->height() - QFontMetrics(label2->font()).height();
    const QPoint down(0, extra);
    label1->move(Scaled(54, 35) + down);
    textBox1->move(Scaled(122, 32) + down);
    button1->move(Scaled(103, 58) + down);
    label3->move(Scaled(24, 109) + down);
    const QSize base = ScaledSize(284, 146);
    setFixedSize(qMax(base.width(), label2->x() + label2->width() + Scaled(kMargin, 0).x()), base.height() + extra);
    label2->show();
}

void MyForm::button1_Click() {
    const norvane::PortSaveResult result = norvane::SavePortText(textBox1->text().toStdString(), settingsPath_);
    if (result.outcome != norvane::PortSave::Saved) {
        ShowError(result.error);
        return;
    }
    label2->setText(QString::fromUtf8(" "));
    label2->hide();
    accept();
}

}  // namespace CfgForm
