// ts3plugin_configure on Windows: the native settings dialog, modal over the
// host's active window, on the host's user-interface thread that calls it.
#include <windows.h>

#include "state/exception_guard.h"
#include "state/host_globals.h"
#include "ts3_plugin_exports.h"
#include "ui/dialog/settings_dialog_win32.h"
#include "settings/settings_file.h"
#include "settings/settings_location.h"

void ts3plugin_configure(void*, void*) {
    using namespace norvane;
    Guarded([] {
        CfgForm::MyForm form(kSettingsPath);
        if (form.ShowDialog(GetActiveWindow()) == CfgForm::MyForm::Outcome::NotShown) {
            LogLine("The settings dialog could not be opened; " + SettingsLocationHint(), kLogIdGeneral,
                    LogLevel_WARNING);
        }
    });
}
