/*
 * Joins the full settings path, section, key and port text, read afresh on each call, into one
 * hint.
 */
#include "ui/settings_location.h"

#include "ui/port_setting.h"
#include "ui/settings_file.h"

namespace norvane {

std::string SettingsLocationHint() {
    return "the link port is set in " + SettingsFullPath(kSettingsPath) + " ([" + kSettingsSection + "] " + kPortKey + "=" +
           ReadPortText(kSettingsPath) + ")";
}

}  // namespace norvane
