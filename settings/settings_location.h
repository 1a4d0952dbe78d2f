// Where the settings file is, for a person who has to edit it by hand.
#pragma once

#include <string>

namespace norvane {
// "the link port is set in <absolute path> ([LINKSettings] PORT=...)".
std::string SettingsLocationHint();
}  // namespace norvane
