/*
 * Chooses the client the simulator acts as and passes the plug-in a function table cut to that
 * client's length. Each row of a constant table carries its own instantiation of the hand-over
 * template, so the length is fixed at compile time and follows from the chosen row.
 */
#include "client_api.h"

#include <cstring>
#include <utility>

namespace sim {

namespace {

template <std::size_t N>
struct TableOf {
    TS3UnusedFunction entry[N];
};

template <std::size_t N>
void hand_over(void (*set_function_pointers)(), const TS3Functions& table) {
    static_assert(N * sizeof(TS3UnusedFunction) <= sizeof(TS3Functions), "the simulator declares the longest table");
    TableOf<N> handed;
    std::memcpy(&handed, &table, sizeof handed);
    // The size of a by-value argument is part of the call, so the pointer is cast to a function
    // taking exactly N entries.
    reinterpret_cast<void (*)(TableOf<N>)>(set_function_pointers)(handed);
}

template <std::size_t Entries>
constexpr ClientApi client(int current, int minimum, const char* clients) {
    return {current, minimum, Entries, clients, &hand_over<Entries>};
}

// Later clients append entries to the table and raise the oldest API they load.
constexpr ClientApi kClientApis[] = {
    client<209>(21, 21, "3.1.0"), client<209>(22, 21, "3.1.1 to 3.2"), client<210>(23, 23, "3.3 to 3.5"),
    client<226>(24, 23, "3.5"),   client<230>(26, 26, "3.6"),
};

const ClientApi* g_client = &kClientApis[0];  // written before the plug-in is loaded

}  // namespace

const ClientApi* find_client_api(int api) {
    for (const ClientApi& c : kClientApis)
        if (c.current == api) return &c;
    return nullptr;
}

std::string known_client_apis() {
    std::string list;
    for (const ClientApi& c : kClientApis) list += (list.empty() ? "" : ", ") + std::to_string(c.current);
    return list;
}

// Keeps the address, not a copy, so api must outlive its use; the rows find_client_api returns do.
void set_client_api(const ClientApi& api) { g_client = &api; }

const ClientApi& client_api() { return *g_client; }

}  // namespace sim
