// ts3plugin_configure in a build without Qt: the log says where the port is set.
#include "state/exception_guard.h"
#include "state/host_globals.h"
#include "ts3_plugin_exports.h"
#include "settings/settings_location.h"

void ts3plugin_configure(void*, void*) {
    norvane::Guarded([] {
        norvane::LogLine("The settings dialog is not part of this build; " + norvane::SettingsLocationHint(),
                         norvane::kLogIdGeneral, LogLevel_INFO);
    });
}
