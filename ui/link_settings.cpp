/*
 * Combines a checked port and a yes-or-no permission into one LinkSettings, each read from the
 * file at kSettingsPath by its own helper, which also logs the warning about its value.
 */
#include "ui/link_settings.h"

#include <optional>
#include <string>

#include "link/peer_guard.h"
#include "plugin/state/host_globals.h"
#include "ui/port_setting.h"
#include "ui/settings_file.h"

namespace norvane {
namespace {
std::string PortSetting() {
    const std::string text = ReadPortText(kSettingsPath);
    const std::optional<std::uint16_t> port = ParseLinkPort(text);
    // A key with nothing after "=" is no port and brings the notice; a missing key already reads
    // as the default's text and brings none.
    if (!port) {
        const std::string notice = UnusablePortNotice(text, SettingsFullPath(kSettingsPath));
        ChatLine(notice.c_str());
        LogLine(notice, kLogIdStartup, LogLevel_WARNING);
    }
    // Printing the parsed number drops leading zeros, so "0080" becomes "80".
    return std::to_string(port.value_or(kDefaultPort));
}

bool AllowOtherUsersSetting() {
    const bool allow = AllowsOtherUsers(ReadSettingText(kSettingsSection, kAllowOtherUsersKey, "0", kSettingsPath));
    if (allow) {
        LogLine(std::string("Controller link serves Commanders of every user (") + kAllowOtherUsersKey + " in [" +
                    kSettingsSection + "])",
                kLogIdStartup, LogLevel_WARNING);
    }
    return allow;
}
}  // namespace

LinkSettings ReadLinkSettings() {
    LinkSettings settings;
    settings.port = PortSetting();
    settings.allowOtherUsers = AllowOtherUsersSetting();
    return settings;
}

}  // namespace norvane
