// Failure injection: "fail <operation> [once|always] [code]". A failing host
// operation returns the code, leaves its out-parameters alone and raises no event.
#pragma once

#include <optional>
#include <string>

namespace sim {

void fault_set(const std::string& op, bool always, unsigned int code);
bool fault_clear(const std::string& op);  // false: none was set
void fault_clear_all();

// The code to fail with, if the next call of op is to fail; consumes a "once".
std::optional<unsigned int> fault_take(const char* op);

}  // namespace sim
