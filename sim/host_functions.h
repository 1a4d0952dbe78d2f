// The host function table handed to the plug-in, and what the control language
// needs to know about its entries.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>

#include "ts3_host_api.h"

namespace sim {

// The entries' names in table order, from the host's list: the simulator is
// built for the longest table (API 26's), of which each client hands over its part.
#define SIM_HOST_NAME(result, name, parameters) #name,
#define SIM_HOST_UNUSED_NAME(name) #name,
inline constexpr const char* kHostFunctionNames[] = {NORVANE_HOST_FUNCTIONS(SIM_HOST_NAME, SIM_HOST_UNUSED_NAME)};
#undef SIM_HOST_NAME
#undef SIM_HOST_UNUSED_NAME
constexpr std::size_t kHostFunctionCount = std::size(kHostFunctionNames);
static_assert(kHostFunctionCount == 230, "API 26's table");

// The table for gate n: every entry filled; the operations the plug-in uses
// behave against the world, the rest answer ERROR_not_implemented. Each entry
// marks its call as gate n's (gates.h).
TS3Functions make_host_functions(int gate);

int host_function_index(const std::string& name);  // -1: no such entry
bool host_function_is_void(const std::string& name);

}  // namespace sim
