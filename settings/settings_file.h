// The plug-in's settings file: "[section]" lines followed by key=value lines.
// Section and key names match without regard to ASCII case, as the Windows
// INI functions match them; the first section of a name holds.
#pragma once

#include <string>

namespace norvane {

constexpr const char* kSettingsPath = "./Norvane[LINK].ini";
constexpr const char* kSettingsSection = "LINKSettings";
constexpr const char* kPortKey = "PORT";

// The value of key in section, or the default when the file, section or key is missing.
std::string ReadSettingText(const std::string& section, const std::string& key, const std::string& fallback,
                            const std::string& path);
// Why a settings file that exists gives no value: the file as a full path
// and what was wrong with it (the system's reason where there is one); the
// reason is empty when the file is missing or could be used.
struct SettingsReadFailure {
    std::string file;
    std::string reason;
};
// As above, and says why when the file exists but cannot be used: it is no
// regular file (a folder, a FIFO), cannot be read, is over the size limit, is
// a symbolic link that leads nowhere or in a loop, or holds no value for key
// because NUL bytes or a section header without "]" hide it.
std::string ReadSettingText(const std::string& section, const std::string& key, const std::string& fallback,
                            const std::string& path, SettingsReadFailure& failure);
int ReadSettingInt(const std::string& section, const std::string& key, int fallback, const std::string& path);
// Sets key in section, creating the file, section or key as needed and keeping everything else.
bool WriteSettingText(const std::string& section, const std::string& key, const std::string& value,
                      const std::string& path);

// Why a save failed: the file it meant to write (a link's target, as a full
// path) and the system's reason.
struct SettingsWriteFailure {
    std::string file;
    std::string reason;
};
bool WriteSettingText(const std::string& section, const std::string& key, const std::string& value,
                      const std::string& path, SettingsWriteFailure& failure);

// The file as a full path, for messages that tell a person where it is.
std::string SettingsFullPath(const std::string& path);

}  // namespace norvane
