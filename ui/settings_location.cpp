#include "ui/settings_location.h"

#include <filesystem>
#include <system_error>

#include "ui/settings_file.h"

namespace norvane {

std::string SettingsLocationHint() {
    std::error_code error;
    const std::filesystem::path where = std::filesystem::absolute(kSettingsPath, error);
    const std::string path = error ? std::string(kSettingsPath) : where.lexically_normal().string();
    return "the link port is set in " + path + " ([" + kSettingsSection + "] " + kPortKey + "=" +
           ReadSettingText(kSettingsSection, kPortKey, kDefaultPort, kSettingsPath) + ")";
}

}  // namespace norvane
