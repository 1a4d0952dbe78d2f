// Which port the console connects to.
#pragma once

#include <optional>
#include <string>

namespace norvane::cli {

// The port given on the command line; else PORT of the settings file at path,
// read as the plug-in reads it; else the plug-in's default.
std::string ChooseLinkPort(const std::optional<std::string>& given, const std::string& settingsPath);

}  // namespace norvane::cli
