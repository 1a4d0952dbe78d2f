/*
 * Stands in for the voice client by filling a whole function table with one stub that answers "not
 * implemented", then putting fixed answers over the entries of the small world. InstallFakeHost
 * hands that table, a plug-in id and a frozen clock to the plug-in, and ends with a reset. The
 * connection-dependent answers go through StatusOf, so a handler's state decides which queries
 * succeed. The only state kept here is nextHandler: GuiConnect advances it, StatusOf reads it and
 * ResetFakeHost puts it back, which is why a target resets before each input.
 */
#include "fuzz/fake_host.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>

#include "state/wall_clock.h"
#include "state/host_globals.h"
#include "state/status_table.h"
#include "ts3_plugin_exports.h"

namespace norvane::fuzz {
namespace {
// Counts the table's entries by size, 209 for API 21 for example. The assertion that nothing is
// left over lets MakeTable copy an array of this many pointers over the table exactly.
constexpr std::size_t kEntryCount = sizeof(TS3Functions) / sizeof(TS3UnusedFunction);
static_assert(sizeof(TS3Functions) == kEntryCount * sizeof(TS3UnusedFunction));

unsigned int NotImplemented() { return ERROR_not_implemented; }

// The id GuiConnect hands out next. Ids 1 to 4 are the fixed handlers, so those from 5 up to but
// not including this one were opened since the last reset.
uint64 nextHandler = 5;

// Gives -1 for an unknown handler. As that is below every ConnectStatus, a test such as "<
// STATUS_CONNECTED" turns unknown handlers away together with unconnected ones.
int StatusOf(uint64 h) {
    switch (h) {
        case 1:
        case 2: return STATUS_CONNECTION_ESTABLISHED;
        case 3: return STATUS_CONNECTING;
        case 4: return STATUS_DISCONNECTED;
        // After two GuiConnect calls nextHandler is 7, so 5 and 6 are established and 7 is
        // unknown. The lower bound keeps out 0, which is below nextHandler but has no case.
        default: return h < nextHandler && h >= 5 ? STATUS_CONNECTION_ESTABLISHED : -1;
    }
}

// Allocated with malloc because the plug-in gives the text back through FreeMemory, which calls
// free. The extra byte carries the terminating NUL.
char* HostText(const std::string& text) {
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Builds a list that ends with a 0 element, since the receiver gets no count: {7, 4, 5, 6} becomes
// five elements, the last one 0.
template <class T>
T* HostList(std::initializer_list<T> items) {
    T* list = static_cast<T*>(std::malloc(sizeof(T) * (items.size() + 1)));
    if (list == nullptr) return nullptr;
    std::size_t i = 0;
    for (T item : items) list[i++] = item;
    list[i] = 0;
    return list;
}

unsigned int GetClientLibVersion(char** result) {
    *result = HostText("3.6.2 [Build: 1700000000]");
    return ERROR_ok;
}
unsigned int FreeMemory(void* pointer) {
    std::free(pointer);
    return ERROR_ok;
}
unsigned int LogMessage(const char*, LogLevel, const char*, uint64) { return ERROR_ok; }
void GetAppPath(char* path, size_t maxLen) {
    if (maxLen > 0) std::snprintf(path, maxLen, "%s", "/opt/voice client/");
}
void PrintMessageToCurrentTab(const char*) {}
void SendPluginCommand(uint64, const char*, const char*, int, const anyID*, const char*) {}
void CreateReturnCode(const char*, char* returnCode, size_t maxLen) {
    if (maxLen > 0) std::snprintf(returnCode, maxLen, "%s", "PR:fuzz:1");
}
void SetPluginMenuEnabled(const char*, int, int) {}

unsigned int GetConnectionStatus(uint64 h, int* result) {
    const int status = StatusOf(h);
    if (status < 0) return ERROR_server_invalid_id;
    *result = status;
    return ERROR_ok;
}
// The list stays these four, even after GuiConnect has handed out further ids.
unsigned int GetServerConnectionHandlerList(uint64** result) {
    *result = HostList<uint64>({1, 2, 3, 4});
    return *result != nullptr ? ERROR_ok : ERROR_undefined;
}
// Only the id is checked; the handler keeps its status after a stop.
unsigned int StopConnection(uint64 h, const char*) { return StatusOf(h) < 0 ? ERROR_server_invalid_id : ERROR_ok; }
unsigned int GetClientID(uint64 h, anyID* result) {
    if (StatusOf(h) < STATUS_CONNECTED) return ERROR_not_connected;
    *result = 7;
    return ERROR_ok;
}
unsigned int GetChannelOfClient(uint64 h, anyID clientID, uint64* result) {
    if (StatusOf(h) != STATUS_CONNECTION_ESTABLISHED) return ERROR_not_connected;
    if (clientID < 4 || clientID > 7) return ERROR_client_invalid_id;
    *result = 12;
    return ERROR_ok;
}
unsigned int GetChannelClientList(uint64 h, uint64 channelID, anyID** result) {
    if (StatusOf(h) != STATUS_CONNECTION_ESTABLISHED) return ERROR_not_connected;
    if (channelID != 12) return ERROR_channel_invalid_id;
    *result = HostList<anyID>({7, 4, 5, 6});
    return *result != nullptr ? ERROR_ok : ERROR_undefined;
}
// The property flag is ignored: client 5 answers 1 to every integer property, the other clients 0.
unsigned int GetClientVariableAsInt(uint64 h, anyID clientID, size_t, int* result) {
    if (StatusOf(h) != STATUS_CONNECTION_ESTABLISHED) return ERROR_not_connected;
    if (clientID < 4 || clientID > 7) return ERROR_client_invalid_id;
    *result = clientID == 5 ? 1 : 0;
    return ERROR_ok;
}
// The text holds a blank, "=", "|" and "/", bytes that have a meaning in a line or must be escaped
// there. Client 5 reads as "Client5 UID=|/" for every property.
unsigned int GetClientVariableAsString(uint64 h, anyID clientID, size_t, char** result) {
    if (StatusOf(h) != STATUS_CONNECTION_ESTABLISHED) return ERROR_not_connected;
    if (clientID < 4 || clientID > 7) return ERROR_client_invalid_id;
    *result = HostText("Client" + std::to_string(clientID) + " UID=|/");
    return ERROR_ok;
}
unsigned int GetClientSelfVariableAsString(uint64 h, size_t, char** result) {
    if (StatusOf(h) != STATUS_CONNECTION_ESTABLISHED) return ERROR_not_connected;
    *result = HostText("Gate Seven");
    return ERROR_ok;
}
unsigned int GetServerVariableAsString(uint64 h, size_t, char** result) {
    if (StatusOf(h) < STATUS_CONNECTED) return ERROR_not_connected;
    *result = HostText("Alpha Base");
    return ERROR_ok;
}
unsigned int GetChannelVariableAsString(uint64 h, uint64 channelID, size_t, char** result) {
    if (StatusOf(h) != STATUS_CONNECTION_ESTABLISHED) return ERROR_not_connected;
    if (channelID != 12) return ERROR_channel_invalid_id;
    *result = HostText("Lobby");
    return ERROR_ok;
}
// Hands out ids in rising order up to kSlotCount + 1 and then fails without writing the result.
// With a kSlotCount of 10, for example, ids 5 to 11 are given and the next call is refused.
unsigned int GuiConnect(PluginConnectTab, const char*, const char*, const char*, const char*, const char*, const char*,
                        const char*, const char*, const char*, const char*, const char*, const char*, const char*,
                        uint64* scHandlerID) {
    if (nextHandler >= static_cast<uint64>(kSlotCount) + 2) return ERROR_undefined;
    *scHandlerID = nextHandler++;
    return ERROR_ok;
}

TS3Functions MakeTable() {
    TS3Functions table;
    TS3UnusedFunction stubs[kEntryCount];
    for (TS3UnusedFunction& stub : stubs) stub = &NotImplemented;
    // The stubs must go in before the assignments below, or the copy would wipe out the real
    // answers.
    std::memcpy(&table, stubs, sizeof table);
    table.getClientLibVersion = &GetClientLibVersion;
    table.freeMemory = &FreeMemory;
    table.logMessage = &LogMessage;
    table.getAppPath = &GetAppPath;
    table.printMessageToCurrentTab = &PrintMessageToCurrentTab;
    table.sendPluginCommand = &SendPluginCommand;
    table.createReturnCode = &CreateReturnCode;
    table.setPluginMenuEnabled = &SetPluginMenuEnabled;
    table.getConnectionStatus = &GetConnectionStatus;
    table.getServerConnectionHandlerList = &GetServerConnectionHandlerList;
    table.stopConnection = &StopConnection;
    table.getClientID = &GetClientID;
    table.getChannelOfClient = &GetChannelOfClient;
    table.getChannelClientList = &GetChannelClientList;
    table.getClientVariableAsInt = &GetClientVariableAsInt;
    table.getClientVariableAsString = &GetClientVariableAsString;
    table.getClientSelfVariableAsString = &GetClientSelfVariableAsString;
    table.getServerVariableAsString = &GetServerVariableAsString;
    table.getChannelVariableAsString = &GetChannelVariableAsString;
    table.guiConnect = &GuiConnect;
    return table;
}

std::uint64_t FixedNow() { return 1700000000; }
void NoSleep(unsigned) {}
}  // namespace

void InstallFakeHost() {
    ts3plugin_setFunctionPointers(MakeTable());
    ts3plugin_registerPluginID("norvane_link_fuzz");
    SetClockHooks({&FixedNow, &NoSleep});
    ResetFakeHost();
}

void ResetFakeHost() {
    nextHandler = 5;
    // A fresh record in every slot, whatever fields it has.
    for (TS3StatusData& slot : TabArray) {
        // Ends the old record and builds a new one at the same address, so references into
        // TabArray stay usable and no field has to be listed here.
        slot.~TS3StatusData();
        new (&slot) TS3StatusData();
    }
}

}  // namespace norvane::fuzz
