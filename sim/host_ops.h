// The host operations with behaviour, one function per table entry, named as
// the entry. host_functions.cpp puts them into the table.
#pragma once

#include <cstring>
#include <string>

#include "host_call.h"
#include "ts3_host_api.h"

namespace sim::ops {

// Returns from a host operation with the armed failure, if any.
#define SIM_RETURN_IF_INJECTED(call)                                                    \
    do {                                                                                \
        if (auto injected_code = (call).injected()) return (call).fail(*injected_code); \
    } while (0)

// Copies text into a caller's buffer of max_len bytes, always terminated.
inline void copy_out(char* buffer, std::size_t max_len, const std::string& text) {
    // A length of 0 has no room even for the terminator, and max_len - 1 would wrap round to a
    // huge number.
    if (!buffer || max_len == 0) return;
    // One byte is kept for the terminator: with max_len 4, "hello" gives n = 3 and the buffer
    // holds "hel". The cut counts bytes, not characters.
    std::size_t n = text.size() < max_len - 1 ? text.size() : max_len - 1;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

// connections (host_connection_ops.cpp)
unsigned int getClientLibVersion(char** result);
// The number goes into the caller's variable, so there is no block to give back, unlike the text
// of getClientLibVersion.
unsigned int getClientLibVersionNumber(uint64* result);
// In the plug-in API such a list ends with a 0 id and belongs to the caller, who returns it
// through freeMemory.
unsigned int getServerConnectionHandlerList(uint64** result);
// The result is one of the STATUS_ values, such as STATUS_DISCONNECTED or
// STATUS_CONNECTION_ESTABLISHED.
unsigned int getConnectionStatus(uint64 sch, int* result);
// Here sch is where the handler's id is written, not the handler to act on as in the operations
// that take it by value.
unsigned int guiConnect(PluginConnectTab tab, const char* label, const char* address, const char* server_password,
                        const char* nickname, const char* channel, const char* channel_password,
                        const char* capture_profile, const char* playback_profile, const char* hotkey_profile,
                        const char* sound_profile, const char* identity, const char* one_time_key,
                        const char* phonetic_name, uint64* sch);
// Names the bookmark by its uuid; sch is an output, as in guiConnect.
unsigned int guiConnectBookmark(PluginConnectTab tab, const char* uuid, uint64* sch);
unsigned int startConnection(uint64 sch, const char* identity, const char* ip, unsigned int port, const char* nickname,
                             const char** default_channel, const char* channel_password, const char* server_password);
unsigned int stopConnection(uint64 sch, const char* quit_message);
unsigned int getServerVariableAsString(uint64 sch, std::size_t flag, char** result);
unsigned int requestServerVariables(uint64 sch);
unsigned int getBookmarkList(PluginBookmarkList** list);
// Has two outputs, the place of the default profile and the list of names.
unsigned int getProfileList(PluginGuiProfile profile, int* default_index, char*** result);
// One max_len serves both host and password, so both buffers need that size. The same goes for
// path and password in getChannelConnectInfo.
unsigned int getServerConnectInfo(uint64 sch, char* host, unsigned short* port, char* password, std::size_t max_len);
unsigned int getChannelConnectInfo(uint64 sch, uint64 chid, char* path, char* password, std::size_t max_len);

// clients and channels (host_client_ops.cpp)
unsigned int getClientID(uint64 sch, anyID* result);
unsigned int getClientSelfVariableAsInt(uint64 sch, std::size_t flag, int* result);
unsigned int getClientSelfVariableAsString(uint64 sch, std::size_t flag, char** result);
unsigned int setClientSelfVariableAsInt(uint64 sch, std::size_t flag, int value);
unsigned int setClientSelfVariableAsString(uint64 sch, std::size_t flag, const char* value);
// In the client API, changes made with the setClientSelfVariable functions reach the server only
// with this call, so it comes after them.
unsigned int flushClientSelfUpdates(uint64 sch, const char* return_code);
unsigned int getClientVariableAsInt(uint64 sch, anyID clid, std::size_t flag, int* result);
unsigned int getClientVariableAsString(uint64 sch, anyID clid, std::size_t flag, char** result);
// Writes into the caller's own buffer, so nothing is to be released, unlike the text from
// getClientVariableAsString.
unsigned int getClientDisplayName(uint64 sch, anyID clid, char* result, std::size_t max_len);
unsigned int getChannelOfClient(uint64 sch, anyID clid, uint64* result);
unsigned int getChannelVariableAsString(uint64 sch, uint64 chid, std::size_t flag, char** result);
unsigned int getChannelList(uint64 sch, uint64** result);
// Client ids are anyID, not the uint64 of channel and handler ids, so the two kinds of list cannot
// be read through the same pointer type.
unsigned int getChannelClientList(uint64 sch, uint64 chid, anyID** result);
unsigned int getParentChannelOfChannel(uint64 sch, uint64 chid, uint64* result);
unsigned int getAvatar(uint64 sch, anyID clid, char* result, std::size_t max_len);
// The return code is the caller's mark, as made by createReturnCode, for matching a later server
// answer to this request.
unsigned int requestClientMove(uint64 sch, anyID clid, uint64 chid, const char* password, const char* return_code);

// requests the server answers later, recorded (host_request_ops.cpp)
// Whether "world refuse" can make the server refuse op: the requests below.
bool refusable_request(const std::string& op);
// ERROR_ok means only that the request was accepted; the poke or a refusal follows as an event.
// The client must be in the world.
unsigned int requestClientPoke(uint64 sch, anyID clid, const char* message, const char* return_code);
unsigned int requestSendPrivateTextMsg(uint64 sch, const char* message, anyID clid, const char* return_code);
// Needs an existing channel, but does not look at the handler's connection status.
unsigned int requestSendChannelTextMsg(uint64 sch, const char* message, uint64 chid, const char* return_code);
// The list ends with 0. One unknown client fails the whole request, while a null or empty list
// passes.
unsigned int requestMuteClients(uint64 sch, const anyID* clients, const char* return_code);
// Checks the handler only, so ids of clients no longer in the world are accepted, unlike in
// requestMuteClients.
unsigned int requestUnmuteClients(uint64 sch, const anyID* clients, const char* return_code);
// Takes no return code and has no later answer, so "world refuse" does not apply to it.
unsigned int setClientVolumeModifier(uint64 sch, anyID clid, float value);
// The list ends with 0 and must name at least one channel if it is given at all; a single unknown
// channel fails the request.
unsigned int requestChannelSubscribe(uint64 sch, const uint64* channels, const char* return_code);
unsigned int requestChannelSubscribeAll(uint64 sch, const char* return_code);
unsigned int requestChannelUnsubscribe(uint64 sch, const uint64* channels, const char* return_code);
unsigned int requestChannelUnsubscribeAll(uint64 sch, const char* return_code);
// The channel is not looked up here; only the handler has to exist.
unsigned int requestChannelPermList(uint64 sch, uint64 chid, const char* return_code);
unsigned int requestClientPermList(uint64 sch, uint64 dbid, const char* return_code);
// An unknown uid is not an error at this point, as only the handler is checked; the uid goes on to
// the queued answer.
unsigned int requestClientDBIDfromUID(uint64 sch, const char* uid, const char* return_code);
// The new description appears in the reported call but is not stored by the operation.
unsigned int requestClientEditDescription(uint64 sch, anyID clid, const char* description, const char* return_code);

// the local client: log, chat, paths, memory, audio (host_local_ops.cpp)
unsigned int freeMemory(void* pointer);
unsigned int logMessage(const char* message, LogLevel severity, const char* channel, uint64 log_id);
// Has no result and takes no armed failure, so the message is always written out, a null one as
// "null".
void printMessageToCurrentTab(const char* message);
void getAppPath(char* path, std::size_t max_len);
// The text has the form PR:id:number, and its length depends on the id; max_len includes the
// terminator.
void createReturnCode(const char* plugin_id, char* return_code, std::size_t max_len);
// target_ids ends with 0 and may be null. The command is queued, not delivered before the call
// returns.
void sendPluginCommand(uint64 sch, const char* plugin_id, const char* command, int target_mode, const anyID* target_ids,
                       const char* return_code);
// Does nothing beyond the report unless plugin_id is the calling gate's own id.
void setPluginMenuEnabled(const char* plugin_id, int menu_id, int enabled);
unsigned int setPreProcessorConfigValue(uint64 sch, const char* ident, const char* value);
unsigned int setPlaybackConfigValue(uint64 sch, const char* ident, const char* value);
// Needs a handler that is not disconnected.
unsigned int playWaveFile(uint64 sch, const char* path);
// Rates and channel counts are not checked, and a device id may be registered repeatedly without
// an error.
unsigned int registerCustomDevice(const char* device_id, const char* display_name, int cap_frequency, int cap_channels,
                                  int play_frequency, int play_channels);
unsigned int openCaptureDevice(uint64 sch, const char* mode, const char* device);
// The buffer may be null; the call is accepted all the same.
unsigned int processCustomCaptureData(const char* device, const short* buffer, int samples);

}  // namespace sim::ops
