// The host's user-interface thread with Qt: a QApplication on the offscreen
// platform, made on the control thread the first time a dialog is asked for.
// While ts3plugin_configure runs its modal dialog, a queued step plays the
// person at the screen: it reports what the dialog shows, types, presses Enter
// and, if the dialog is still open, Escape.
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include "output.h"
#include "plugin.h"
#include "ui_host.h"

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig keeps a few blocks for the life of the process once Qt has asked it
// for fonts; they are not the plug-in's.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
#endif

namespace sim {

namespace {

QApplication& ui_application() {
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "norvane_host_sim";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);  // never destroyed, like the host's own
    }();
    return *app;
}

std::string text_of(const QString& s) { return quote(s.toUtf8().constData()); }

void report(QDialog& dialog, const char* when) {
    std::string shown;
    for (QLabel* label : dialog.findChildren<QLabel*>()) {
        if (label->isVisible()) shown += " label " + text_of(label->text());
    }
    const QLineEdit* field = dialog.findChild<QLineEdit*>();
    sim_line(std::string("dialog ") + when + " " + text_of(dialog.windowTitle()) + " " +
             std::to_string(dialog.width()) + "x" + std::to_string(dialog.height()) + " field " +
             (field ? text_of(field->text()) : std::string("none")) + shown);
}

void press(QWidget* target, int key, const QString& text = QString()) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &up);
}

void play_user(const std::optional<std::string>& typed) {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return sim_line("configure: no dialog is open");
    report(*dialog, "shows");
    if (typed) {
        QLineEdit* field = dialog->findChild<QLineEdit*>();
        if (field) {
            field->setFocus();
            field->selectAll();
            for (const QChar ch : QString::fromStdString(*typed)) press(field, 0, QString(ch));
        }
        press(field ? static_cast<QWidget*>(field) : dialog, Qt::Key_Return);
        if (!dialog->isVisible()) return sim_line("dialog closed after Enter");
        report(*dialog, "still open");
    }
    press(dialog, Qt::Key_Escape);
    sim_line(dialog->isVisible() ? "dialog stays open after Escape" : "dialog closed after Escape");
}

}  // namespace

void run_configure(const std::optional<std::string>& typed) {
    ui_application();
    QTimer::singleShot(0, [typed] { play_user(typed); });
    sim_line("configure");
    gate().configure(nullptr, nullptr);
    sim_line("configure returned");
}

}  // namespace sim
