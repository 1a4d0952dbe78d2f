/*
 * Builds the table of host entry points given to a plug-in, with a separate set of function
 * addresses for each gate. A table starts with a stub in every place, and the entries that have an
 * operation in sim::ops are then written over their stubs. A plain function pointer carries no
 * context, so the gate number is a template argument, and the call opens a GateScope with it
 * before it reaches the operation or the stub. The names list supplies the places for the
 * compile-time checks, the stubs' messages and the lookups by name.
 */
#include "host_functions.h"

#include <cstring>
#include <type_traits>
#include <utility>

#include "gates.h"
#include "host_ops.h"

namespace sim {

namespace {

// Usable in constant expressions, which std::strcmp is not. The loop stops at the first difference
// or at the end of a, so "ab" against "abc" ends by comparing the terminator with 'c' and gives
// false.
constexpr bool same(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// A name that is not listed gives kHostFunctionCount, which is no valid place, so the check in
// SIM_HOST_ENTRY fails for it.
constexpr std::size_t index_of(const char* name) {
    for (std::size_t i = 0; i < kHostFunctionCount; ++i)
        if (same(kHostFunctionNames[i], name)) return i;
    return kHostFunctionCount;
}

// Both the byte copy of the stubs and the division of offsets into places rely on entries as wide
// as one function pointer, without padding.
static_assert(sizeof(TS3Functions) == kHostFunctionCount * sizeof(TS3UnusedFunction),
              "the table must have exactly the host's entries");

// An operation as gate G's table entry: the call counts as the gate's.
template <int G, auto Fn>
struct OnGate;
// Takes the result and parameter types from Fn itself, so call has the operation's exact signature
// and can only be assigned to an entry of the same type.
template <int G, class R, class... A, R (*Fn)(A...)>
struct OnGate<G, Fn> {
    static R call(A... args) {
        // Lives until Fn has returned, so all the operation does on this thread falls within the
        // scope.
        GateScope scope(G);
        return Fn(args...);
    }
};

// The stub at table place I: names itself and answers ERROR_not_implemented.
template <int G, std::size_t I>
unsigned int stub() {
    GateScope scope(G);
    HostCall call(kHostFunctionNames[I]);
    // An armed failure comes before the fixed answer, so a test can choose the code even for an
    // entry without an operation.
    if (auto code = call.injected()) return call.fail(*code);
    emit("CALL", std::string(kHostFunctionNames[I]) + "(...) = 2 not implemented");
    return ERROR_not_implemented;
}

template <int G, std::size_t... I>
void fill_with_stubs(TS3Functions& table, std::index_sequence<I...>) {
    const TS3UnusedFunction stubs[] = {&stub<G, I>...};
    static_assert(sizeof stubs == sizeof table);
    // The entries have many different pointer types, so the addresses are copied as bytes rather
    // than assigned one by one.
    std::memcpy(&table, stubs, sizeof table);
}

// The stubs must go in first: their copy covers the whole table and would wipe out operations
// assigned earlier.
template <int G>
TS3Functions table_for() {
    TS3Functions t;
    fill_with_stubs<G>(t, std::make_index_sequence<kHostFunctionCount>());

// Checks at compile time that the entry's place is the one the names list gives.
#define SIM_HOST_ENTRY(name)                                                                   \
    static_assert(offsetof(TS3Functions, name) / sizeof(TS3UnusedFunction) == index_of(#name), \
                  "entry out of place: " #name);                                               \
    t.name = &OnGate<G, &ops::name>::call

    // An operation without a line here is never reached through the table, as its place keeps the
    // stub.
    SIM_HOST_ENTRY(getClientLibVersion);
    SIM_HOST_ENTRY(getClientLibVersionNumber);
    SIM_HOST_ENTRY(freeMemory);
    SIM_HOST_ENTRY(logMessage);
    SIM_HOST_ENTRY(openCaptureDevice);
    SIM_HOST_ENTRY(playWaveFile);
    SIM_HOST_ENTRY(registerCustomDevice);
    SIM_HOST_ENTRY(processCustomCaptureData);
    SIM_HOST_ENTRY(setPreProcessorConfigValue);
    SIM_HOST_ENTRY(setPlaybackConfigValue);
    SIM_HOST_ENTRY(setClientVolumeModifier);
    SIM_HOST_ENTRY(startConnection);
    SIM_HOST_ENTRY(stopConnection);
    SIM_HOST_ENTRY(requestClientMove);
    SIM_HOST_ENTRY(requestSendPrivateTextMsg);
    SIM_HOST_ENTRY(requestSendChannelTextMsg);
    SIM_HOST_ENTRY(requestChannelSubscribe);
    SIM_HOST_ENTRY(requestChannelSubscribeAll);
    SIM_HOST_ENTRY(requestChannelUnsubscribe);
    SIM_HOST_ENTRY(requestChannelUnsubscribeAll);
    SIM_HOST_ENTRY(requestMuteClients);
    SIM_HOST_ENTRY(requestUnmuteClients);
    SIM_HOST_ENTRY(requestClientPoke);
    SIM_HOST_ENTRY(getClientID);
    SIM_HOST_ENTRY(getClientSelfVariableAsInt);
    SIM_HOST_ENTRY(getClientSelfVariableAsString);
    SIM_HOST_ENTRY(setClientSelfVariableAsInt);
    SIM_HOST_ENTRY(setClientSelfVariableAsString);
    SIM_HOST_ENTRY(flushClientSelfUpdates);
    SIM_HOST_ENTRY(getClientVariableAsInt);
    SIM_HOST_ENTRY(getClientVariableAsString);
    SIM_HOST_ENTRY(getChannelOfClient);
    SIM_HOST_ENTRY(getChannelVariableAsString);
    SIM_HOST_ENTRY(getChannelList);
    SIM_HOST_ENTRY(getChannelClientList);
    SIM_HOST_ENTRY(getParentChannelOfChannel);
    SIM_HOST_ENTRY(getServerConnectionHandlerList);
    SIM_HOST_ENTRY(getServerVariableAsString);
    SIM_HOST_ENTRY(requestServerVariables);
    SIM_HOST_ENTRY(getConnectionStatus);
    SIM_HOST_ENTRY(requestClientDBIDfromUID);
    SIM_HOST_ENTRY(requestClientEditDescription);
    SIM_HOST_ENTRY(requestChannelPermList);
    SIM_HOST_ENTRY(requestClientPermList);
    SIM_HOST_ENTRY(getAppPath);
    SIM_HOST_ENTRY(printMessageToCurrentTab);
    SIM_HOST_ENTRY(sendPluginCommand);
    SIM_HOST_ENTRY(getServerConnectInfo);
    SIM_HOST_ENTRY(getChannelConnectInfo);
    SIM_HOST_ENTRY(createReturnCode);
    SIM_HOST_ENTRY(getAvatar);
    SIM_HOST_ENTRY(setPluginMenuEnabled);
    SIM_HOST_ENTRY(getClientDisplayName);
    SIM_HOST_ENTRY(getBookmarkList);
    SIM_HOST_ENTRY(getProfileList);
    SIM_HOST_ENTRY(guiConnect);
    SIM_HOST_ENTRY(guiConnectBookmark);
#undef SIM_HOST_ENTRY
    return t;
}

static_assert(kMaxGates == 4, "one table per gate below");
// The gate is fixed at compile time, so a number known only at run time has to pick one of these
// instances. Place 0 holds gate 1.
constexpr TS3Functions (*kTables[kMaxGates])() = {&table_for<1>, &table_for<2>, &table_for<3>, &table_for<4>};

}  // namespace

// A number out of range falls back to gate 1: 0 and 5 both pick place 0, while 3 picks place 2.
TS3Functions make_host_functions(int gate) { return kTables[(gate < 1 || gate > kMaxGates ? 1 : gate) - 1](); }

int host_function_index(const std::string& name) {
    std::size_t i = index_of(name.c_str());
    return i < kHostFunctionCount ? static_cast<int>(i) : -1;
}

// The list expands to one comparison per named entry, which answers from the declared result type.
// Unused places expand to nothing, so their names, like unknown ones, end at false.
bool host_function_is_void(const std::string& name) {
#define SIM_VOID_ENTRY(result, entry, parameters) \
    if (name == #entry) return std::is_void_v<result>;
#define SIM_NOT_VOID(entry)
    NORVANE_HOST_FUNCTIONS(SIM_VOID_ENTRY, SIM_NOT_VOID)
#undef SIM_VOID_ENTRY
#undef SIM_NOT_VOID
    return false;
}

}  // namespace sim
