/*
 * Builds the listener's LinkSettings from two keys of one section of the settings file. An
 * unusable port falls back to the default and tells the user in both chat and log, while switching
 * the owner check off is only logged.
 */
#include "settings/link_settings.h"

#include <algorithm>
#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <optional>
#include <string>

#include "state/host_globals.h"
#include "settings/port_setting.h"
#include "settings/settings_file.h"

namespace norvane {
namespace {
void Notify(const std::string& notice) {
    ChatLine(notice.c_str());
    LogLine(notice, kLogIdStartup, LogLevel_WARNING);
}

std::string PortSetting() {
    SettingsReadFailure failure;
    const std::string text =
        ReadSettingText(kSettingsSection, kPortKey, std::to_string(kDefaultPort), kSettingsPath, failure);
    if (!failure.reason.empty()) {
        // A file the user made but the link cannot use is never replaced by
        // the default without a word.
        Notify("*PORT* The settings file " + failure.file + " cannot be used: " + failure.reason +
               "; the link listens on " + std::to_string(kDefaultPort));
        return std::to_string(kDefaultPort);
    }
    // The text becomes a number and then text again, so the result is plain decimal: " 026001 "
    // gives "26001", while "0", "-5" and "70000" give the notice and the default.
    const std::optional<std::uint16_t> port = ParseLinkPort(text);
    if (!port) Notify(UnusablePortNotice(text, SettingsFullPath(kSettingsPath)));
    return std::to_string(port.value_or(kDefaultPort));
}

bool AllowOtherUsersSetting() {
    // The fallback "0" is not among the accepted words, so a missing key leaves the owner check
    // on.
    const bool allow = AllowsOtherUsers(ReadSettingText(kSettingsSection, kAllowOtherUsersKey, "0", kSettingsPath));
    if (allow) {
        LogLine(std::string("Controller link serves Commanders of every user (") + kAllowOtherUsersKey + " in [" +
                    kSettingsSection + "])",
                kLogIdStartup, LogLevel_WARNING);
    }
    return allow;
}
}  // namespace

bool AllowsOtherUsers(const std::string& value) {
    static const char* const kYes[] = {"1", "true", "yes", "on"};
    const std::string lowered = boost::algorithm::to_lower_copy(boost::algorithm::trim_copy(value));
    // The whole value must match: " Yes " passes as "yes", but "2", "yes please" and an empty
    // value do not.
    return std::any_of(std::begin(kYes), std::end(kYes), [&](const char* yes) { return lowered == yes; });
}

LinkSettings ReadLinkSettings() {
    LinkSettings settings;
    settings.port = PortSetting();
    settings.allowOtherUsers = AllowOtherUsersSetting();
    return settings;
}

}  // namespace norvane
