#include "cli/link_port.h"

#include "ui/port_setting.h"
#include "ui/settings_file.h"

namespace norvane::cli {

std::string ChooseLinkPort(const std::optional<std::string>& given, const std::string& settingsPath) {
    if (given) return *given;
    // The plug-in keeps at most this many characters of the value.
    return ReadSettingText(kSettingsSection, kPortKey, kDefaultPort, settingsPath).substr(0, kPortTextMax);
}

}  // namespace norvane::cli
