#include "cli/link_port.h"

#include "settings/port_setting.h"
#include "settings/settings_file.h"

namespace norvane::cli {

std::string ChooseLinkPort(const std::optional<std::string>& given, const std::string& settingsPath) {
    if (given) return *given;
    // The port the plug-in listens on, by the plug-in's own rule: a value that is no port gives 26001.
    const auto port = ParseLinkPort(ReadPortText(settingsPath));
    return std::to_string(port.value_or(kDefaultPort));
}

}  // namespace norvane::cli
