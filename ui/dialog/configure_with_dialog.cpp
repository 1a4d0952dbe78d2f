// ts3plugin_configure with the dialog: shown modally inside the host's own
// QApplication. The plug-in never creates one; without it there is nothing to
// show the dialog in, and the log says where the port is set instead.
#include <QApplication>
#include <QThread>

#include "state/exception_guard.h"
#include "state/host_globals.h"
#include "ts3_plugin_exports.h"
#include "ui/dialog/settings_dialog.h"
#include "settings/settings_file.h"
#include "settings/settings_location.h"

void ts3plugin_configure(void*, void*) {
    using namespace norvane;
    Guarded([] {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (app == nullptr || QThread::currentThread() != app->thread()) {
            LogLine("The settings dialog needs the host's user-interface thread; " + SettingsLocationHint(),
                    kLogIdGeneral, LogLevel_INFO);
            return;
        }
        CfgForm::MyForm form(kSettingsPath);
        if (QWidget* host = QApplication::activeWindow()) {
            form.move(host->geometry().center() - form.rect().center());
        }
        form.exec();
    });
}
