// The voice client the simulator acts as, by the plug-in API it implements: which
// plug-ins it loads and how long a function table it hands over.
#pragma once

#include <cstddef>
#include <string>

#include "ts3_host_api.h"

namespace sim {

struct ClientApi {
    int current;          // the API the client implements
    int minimum;          // the oldest plug-in API it still loads
    std::size_t entries;  // entries of the function table it hands over
    const char* clients;  // the client versions that implement it
    // Hands the first `entries` entries of table to the plug-in's
    // ts3plugin_setFunctionPointers by value, as that client passes its table.
    void (*hand_over)(void (*set_function_pointers)(), const TS3Functions& table);
};

// Null for an API no client implements.
const ClientApi* find_client_api(int api);
// "21, 22, 23, 24, 26"
std::string known_client_apis();

// The client the simulator acts as (default API 21); set before loading.
void set_client_api(const ClientApi& api);
const ClientApi& client_api();

}  // namespace sim
