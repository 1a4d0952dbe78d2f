// What the link reads from the settings file as its listener starts.
#pragma once

#include <string>

namespace norvane {

constexpr const char* kAllowOtherUsersKey = "ALLOW_OTHER_USERS";

// What the listener reads as it starts: the port as decimal text, and
// whether Commanders of every operating-system user are served.
struct LinkSettings {
    std::string port;
    bool allowOtherUsers = false;
};

// Whether a settings value switches the owner check off: "1", "true", "yes"
// or "on", blanks around it and letter case aside.
bool AllowsOtherUsers(const std::string& value);

// The port as decimal text (a value that is no port gives the default, and
// the chat tab and the log say so) and whether Commanders of every user are
// served (the log says so when they are).
LinkSettings ReadLinkSettings();

}  // namespace norvane
