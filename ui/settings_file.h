// The plug-in's settings file: "[section]" lines followed by key=value lines.
#pragma once

#include <string>

namespace norvane {

constexpr const char* kSettingsPath = "./Norvane[LINK].ini";
constexpr const char* kSettingsSection = "LINKSettings";
constexpr const char* kPortKey = "PORT";
constexpr const char* kDefaultPort = "26001";

// The value of key in section, or the default when the file, section or key is missing.
std::string ReadSettingText(const std::string& section, const std::string& key, const std::string& fallback,
                            const std::string& path);
int ReadSettingInt(const std::string& section, const std::string& key, int fallback, const std::string& path);
// Sets key in section, creating the file, section or key as needed and keeping everything else.
bool WriteSettingText(const std::string& section, const std::string& key, const std::string& value,
                      const std::string& path);

}  // namespace norvane
