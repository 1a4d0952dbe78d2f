// What the link reads from the settings file as its listener starts.
#pragma once

#include "link/controller_link.h"

namespace norvane {

constexpr const char* kAllowOtherUsersKey = "ALLOW_OTHER_USERS";

// The port as decimal text (a value that is no port gives the default, and
// the chat tab and the log say so) and whether Commanders of every user are
// served (the log says so when they are).
LinkSettings ReadLinkSettings();

}  // namespace norvane
