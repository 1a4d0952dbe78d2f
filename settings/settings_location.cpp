/*
 * Builds the hint from the settings file's full path and the port text, asked for again on every
 * call.
 */
#include "settings/settings_location.h"

#include "settings/port_setting.h"
#include "settings/settings_file.h"

namespace norvane {

std::string SettingsLocationHint() {
    return "the link port is set in " + SettingsFullPath(kSettingsPath) + " ([" + kSettingsSection + "] " + kPortKey +
           "=" + ReadPortText(kSettingsPath) + ")";
}

}  // namespace norvane
