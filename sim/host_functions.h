// The host function table handed to the plug-in, and what the control language
// needs to know about its entries.
#pragma once

#include <string>

#include "host_function_names.h"
#include "ts3_host_api.h"

namespace sim {


// The table for gate n: every entry filled; the operations the plug-in uses
// behave against the world, the rest answer ERROR_not_implemented. Each entry
// marks its call as gate n's (gates.h).
TS3Functions make_host_functions(int gate);

int host_function_index(const std::string& name);  // -1: no such entry
bool host_function_is_void(const std::string& name);

}  // namespace sim
