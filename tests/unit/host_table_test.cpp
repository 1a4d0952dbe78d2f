// The host hands its function table over by value, so a call reaches the right
// host function only if every entry sits where the host put it. These checks
// were generated once from the host's list of its API 21 table, in its order,
// and the entries later APIs append. They stay a copy of their own: the table is
// declared from the entry list in ts3_host_api.h, and checked against that same
// list a misplaced entry would pass.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "state/host_globals.h"
#include "ts3_host_api.h"
#include "ts3_plugin_exports.h"

namespace {

constexpr std::size_t kHostTableEntries = TS3_FUNCTION_TABLE_ENTRIES;

#define NORVANE_HOST_ENTRY(name, index)                                    \
    static_assert(offsetof(TS3Functions, name) == (index) * sizeof(void*), \
                  "host table entry " #name " is not at index " #index)

// Indices are absolute, not relative to the line above. A member inserted in the struct therefore
// breaks the check of every entry after it, and the first one reported stands right behind the
// insertion. Swapped neighbours of the same signature would otherwise compile and call the wrong
// host function.
NORVANE_HOST_ENTRY(getClientLibVersion, 0);
NORVANE_HOST_ENTRY(getClientLibVersionNumber, 1);
NORVANE_HOST_ENTRY(spawnNewServerConnectionHandler, 2);
NORVANE_HOST_ENTRY(destroyServerConnectionHandler, 3);
NORVANE_HOST_ENTRY(getErrorMessage, 4);
NORVANE_HOST_ENTRY(freeMemory, 5);
NORVANE_HOST_ENTRY(logMessage, 6);
NORVANE_HOST_ENTRY(getPlaybackDeviceList, 7);
NORVANE_HOST_ENTRY(getPlaybackModeList, 8);
NORVANE_HOST_ENTRY(getCaptureDeviceList, 9);
NORVANE_HOST_ENTRY(getCaptureModeList, 10);
NORVANE_HOST_ENTRY(getDefaultPlaybackDevice, 11);
// The capital B in PlayBack is the member's own spelling, here and in getCurrentPlayBackMode;
// offsetof needs the exact name, so evening it out with the neighbouring entries would not
// compile.
NORVANE_HOST_ENTRY(getDefaultPlayBackMode, 12);
NORVANE_HOST_ENTRY(getDefaultCaptureDevice, 13);
NORVANE_HOST_ENTRY(getDefaultCaptureMode, 14);
NORVANE_HOST_ENTRY(openPlaybackDevice, 15);
NORVANE_HOST_ENTRY(openCaptureDevice, 16);
NORVANE_HOST_ENTRY(getCurrentPlaybackDeviceName, 17);
NORVANE_HOST_ENTRY(getCurrentPlayBackMode, 18);
NORVANE_HOST_ENTRY(getCurrentCaptureDeviceName, 19);
NORVANE_HOST_ENTRY(getCurrentCaptureMode, 20);
NORVANE_HOST_ENTRY(initiateGracefulPlaybackShutdown, 21);
NORVANE_HOST_ENTRY(closePlaybackDevice, 22);
NORVANE_HOST_ENTRY(closeCaptureDevice, 23);
NORVANE_HOST_ENTRY(activateCaptureDevice, 24);
NORVANE_HOST_ENTRY(playWaveFileHandle, 25);
NORVANE_HOST_ENTRY(pauseWaveFileHandle, 26);
NORVANE_HOST_ENTRY(closeWaveFileHandle, 27);
NORVANE_HOST_ENTRY(playWaveFile, 28);
NORVANE_HOST_ENTRY(registerCustomDevice, 29);
NORVANE_HOST_ENTRY(unregisterCustomDevice, 30);
NORVANE_HOST_ENTRY(processCustomCaptureData, 31);
NORVANE_HOST_ENTRY(acquireCustomPlaybackData, 32);
NORVANE_HOST_ENTRY(getPreProcessorInfoValueFloat, 33);
NORVANE_HOST_ENTRY(getPreProcessorConfigValue, 34);
NORVANE_HOST_ENTRY(setPreProcessorConfigValue, 35);
NORVANE_HOST_ENTRY(getEncodeConfigValue, 36);
NORVANE_HOST_ENTRY(getPlaybackConfigValueAsFloat, 37);
NORVANE_HOST_ENTRY(setPlaybackConfigValue, 38);
NORVANE_HOST_ENTRY(setClientVolumeModifier, 39);
NORVANE_HOST_ENTRY(startVoiceRecording, 40);
NORVANE_HOST_ENTRY(stopVoiceRecording, 41);
NORVANE_HOST_ENTRY(systemset3DListenerAttributes, 42);
NORVANE_HOST_ENTRY(set3DWaveAttributes, 43);
NORVANE_HOST_ENTRY(systemset3DSettings, 44);
NORVANE_HOST_ENTRY(channelset3DAttributes, 45);
NORVANE_HOST_ENTRY(startConnection, 46);
NORVANE_HOST_ENTRY(stopConnection, 47);
NORVANE_HOST_ENTRY(requestClientMove, 48);
NORVANE_HOST_ENTRY(requestClientVariables, 49);
NORVANE_HOST_ENTRY(requestClientKickFromChannel, 50);
NORVANE_HOST_ENTRY(requestClientKickFromServer, 51);
NORVANE_HOST_ENTRY(requestChannelDelete, 52);
NORVANE_HOST_ENTRY(requestChannelMove, 53);
NORVANE_HOST_ENTRY(requestSendPrivateTextMsg, 54);
NORVANE_HOST_ENTRY(requestSendChannelTextMsg, 55);
NORVANE_HOST_ENTRY(requestSendServerTextMsg, 56);
NORVANE_HOST_ENTRY(requestConnectionInfo, 57);
NORVANE_HOST_ENTRY(requestClientSetWhisperList, 58);
NORVANE_HOST_ENTRY(requestChannelSubscribe, 59);
NORVANE_HOST_ENTRY(requestChannelSubscribeAll, 60);
NORVANE_HOST_ENTRY(requestChannelUnsubscribe, 61);
NORVANE_HOST_ENTRY(requestChannelUnsubscribeAll, 62);
NORVANE_HOST_ENTRY(requestChannelDescription, 63);
NORVANE_HOST_ENTRY(requestMuteClients, 64);
NORVANE_HOST_ENTRY(requestUnmuteClients, 65);
NORVANE_HOST_ENTRY(requestClientPoke, 66);
NORVANE_HOST_ENTRY(requestClientIDs, 67);
NORVANE_HOST_ENTRY(clientChatClosed, 68);
NORVANE_HOST_ENTRY(clientChatComposing, 69);
NORVANE_HOST_ENTRY(requestServerTemporaryPasswordAdd, 70);
NORVANE_HOST_ENTRY(requestServerTemporaryPasswordDel, 71);
NORVANE_HOST_ENTRY(requestServerTemporaryPasswordList, 72);
NORVANE_HOST_ENTRY(getClientID, 73);
NORVANE_HOST_ENTRY(getClientSelfVariableAsInt, 74);
NORVANE_HOST_ENTRY(getClientSelfVariableAsString, 75);
NORVANE_HOST_ENTRY(setClientSelfVariableAsInt, 76);
NORVANE_HOST_ENTRY(setClientSelfVariableAsString, 77);
NORVANE_HOST_ENTRY(flushClientSelfUpdates, 78);
NORVANE_HOST_ENTRY(getClientVariableAsInt, 79);
NORVANE_HOST_ENTRY(getClientVariableAsUInt64, 80);
NORVANE_HOST_ENTRY(getClientVariableAsString, 81);
NORVANE_HOST_ENTRY(getClientList, 82);
NORVANE_HOST_ENTRY(getChannelOfClient, 83);
NORVANE_HOST_ENTRY(getChannelVariableAsInt, 84);
NORVANE_HOST_ENTRY(getChannelVariableAsUInt64, 85);
NORVANE_HOST_ENTRY(getChannelVariableAsString, 86);
NORVANE_HOST_ENTRY(getChannelIDFromChannelNames, 87);
NORVANE_HOST_ENTRY(setChannelVariableAsInt, 88);
NORVANE_HOST_ENTRY(setChannelVariableAsUInt64, 89);
NORVANE_HOST_ENTRY(setChannelVariableAsString, 90);
NORVANE_HOST_ENTRY(flushChannelUpdates, 91);
NORVANE_HOST_ENTRY(flushChannelCreation, 92);
NORVANE_HOST_ENTRY(getChannelList, 93);
NORVANE_HOST_ENTRY(getChannelClientList, 94);
NORVANE_HOST_ENTRY(getParentChannelOfChannel, 95);
NORVANE_HOST_ENTRY(getServerConnectionHandlerList, 96);
NORVANE_HOST_ENTRY(getServerVariableAsInt, 97);
NORVANE_HOST_ENTRY(getServerVariableAsUInt64, 98);
NORVANE_HOST_ENTRY(getServerVariableAsString, 99);
NORVANE_HOST_ENTRY(requestServerVariables, 100);
NORVANE_HOST_ENTRY(getConnectionStatus, 101);
NORVANE_HOST_ENTRY(getConnectionVariableAsUInt64, 102);
NORVANE_HOST_ENTRY(getConnectionVariableAsDouble, 103);
NORVANE_HOST_ENTRY(getConnectionVariableAsString, 104);
NORVANE_HOST_ENTRY(cleanUpConnectionInfo, 105);
NORVANE_HOST_ENTRY(requestClientDBIDfromUID, 106);
NORVANE_HOST_ENTRY(requestClientNamefromUID, 107);
NORVANE_HOST_ENTRY(requestClientNamefromDBID, 108);
NORVANE_HOST_ENTRY(requestClientEditDescription, 109);
NORVANE_HOST_ENTRY(requestClientSetIsTalker, 110);
NORVANE_HOST_ENTRY(requestIsTalker, 111);
NORVANE_HOST_ENTRY(requestSendClientQueryCommand, 112);
NORVANE_HOST_ENTRY(getTransferFileName, 113);
NORVANE_HOST_ENTRY(getTransferFilePath, 114);
NORVANE_HOST_ENTRY(getTransferFileSize, 115);
NORVANE_HOST_ENTRY(getTransferFileSizeDone, 116);
NORVANE_HOST_ENTRY(isTransferSender, 117);
NORVANE_HOST_ENTRY(getTransferStatus, 118);
NORVANE_HOST_ENTRY(getCurrentTransferSpeed, 119);
NORVANE_HOST_ENTRY(getAverageTransferSpeed, 120);
NORVANE_HOST_ENTRY(getTransferRunTime, 121);
NORVANE_HOST_ENTRY(sendFile, 122);
NORVANE_HOST_ENTRY(requestFile, 123);
NORVANE_HOST_ENTRY(haltTransfer, 124);
NORVANE_HOST_ENTRY(requestFileList, 125);
NORVANE_HOST_ENTRY(requestFileInfo, 126);
NORVANE_HOST_ENTRY(requestDeleteFile, 127);
NORVANE_HOST_ENTRY(requestCreateDirectory, 128);
NORVANE_HOST_ENTRY(requestRenameFile, 129);
NORVANE_HOST_ENTRY(requestMessageAdd, 130);
NORVANE_HOST_ENTRY(requestMessageDel, 131);
NORVANE_HOST_ENTRY(requestMessageGet, 132);
NORVANE_HOST_ENTRY(requestMessageList, 133);
NORVANE_HOST_ENTRY(requestMessageUpdateFlag, 134);
NORVANE_HOST_ENTRY(verifyServerPassword, 135);
NORVANE_HOST_ENTRY(verifyChannelPassword, 136);
NORVANE_HOST_ENTRY(banclient, 137);
NORVANE_HOST_ENTRY(banadd, 138);
NORVANE_HOST_ENTRY(banclientdbid, 139);
NORVANE_HOST_ENTRY(bandel, 140);
NORVANE_HOST_ENTRY(bandelall, 141);
NORVANE_HOST_ENTRY(requestBanList, 142);
NORVANE_HOST_ENTRY(requestComplainAdd, 143);
NORVANE_HOST_ENTRY(requestComplainDel, 144);
NORVANE_HOST_ENTRY(requestComplainDelAll, 145);
NORVANE_HOST_ENTRY(requestComplainList, 146);
NORVANE_HOST_ENTRY(requestServerGroupList, 147);
NORVANE_HOST_ENTRY(requestServerGroupAdd, 148);
NORVANE_HOST_ENTRY(requestServerGroupDel, 149);
NORVANE_HOST_ENTRY(requestServerGroupAddClient, 150);
NORVANE_HOST_ENTRY(requestServerGroupDelClient, 151);
NORVANE_HOST_ENTRY(requestServerGroupsByClientID, 152);
NORVANE_HOST_ENTRY(requestServerGroupAddPerm, 153);
NORVANE_HOST_ENTRY(requestServerGroupDelPerm, 154);
NORVANE_HOST_ENTRY(requestServerGroupPermList, 155);
NORVANE_HOST_ENTRY(requestServerGroupClientList, 156);
// The channel group run is not the server group run moved along. AddPerm comes six places after
// the list request there (153 - 147) but three here (160 - 157), so an index cannot be worked out
// from the other run.
NORVANE_HOST_ENTRY(requestChannelGroupList, 157);
NORVANE_HOST_ENTRY(requestChannelGroupAdd, 158);
NORVANE_HOST_ENTRY(requestChannelGroupDel, 159);
NORVANE_HOST_ENTRY(requestChannelGroupAddPerm, 160);
NORVANE_HOST_ENTRY(requestChannelGroupDelPerm, 161);
NORVANE_HOST_ENTRY(requestChannelGroupPermList, 162);
NORVANE_HOST_ENTRY(requestSetClientChannelGroup, 163);
NORVANE_HOST_ENTRY(requestChannelAddPerm, 164);
NORVANE_HOST_ENTRY(requestChannelDelPerm, 165);
NORVANE_HOST_ENTRY(requestChannelPermList, 166);
NORVANE_HOST_ENTRY(requestClientAddPerm, 167);
NORVANE_HOST_ENTRY(requestClientDelPerm, 168);
NORVANE_HOST_ENTRY(requestClientPermList, 169);
NORVANE_HOST_ENTRY(requestChannelClientAddPerm, 170);
NORVANE_HOST_ENTRY(requestChannelClientDelPerm, 171);
NORVANE_HOST_ENTRY(requestChannelClientPermList, 172);
NORVANE_HOST_ENTRY(privilegeKeyUse, 173);
NORVANE_HOST_ENTRY(requestPermissionList, 174);
NORVANE_HOST_ENTRY(requestPermissionOverview, 175);
NORVANE_HOST_ENTRY(clientPropertyStringToFlag, 176);
NORVANE_HOST_ENTRY(channelPropertyStringToFlag, 177);
NORVANE_HOST_ENTRY(serverPropertyStringToFlag, 178);
NORVANE_HOST_ENTRY(getAppPath, 179);
NORVANE_HOST_ENTRY(getResourcesPath, 180);
NORVANE_HOST_ENTRY(getConfigPath, 181);
NORVANE_HOST_ENTRY(getPluginPath, 182);
NORVANE_HOST_ENTRY(getCurrentServerConnectionHandlerID, 183);
NORVANE_HOST_ENTRY(printMessage, 184);
NORVANE_HOST_ENTRY(printMessageToCurrentTab, 185);
NORVANE_HOST_ENTRY(urlsToBB, 186);
NORVANE_HOST_ENTRY(sendPluginCommand, 187);
NORVANE_HOST_ENTRY(getDirectories, 188);
NORVANE_HOST_ENTRY(getServerConnectInfo, 189);
NORVANE_HOST_ENTRY(getChannelConnectInfo, 190);
NORVANE_HOST_ENTRY(createReturnCode, 191);
NORVANE_HOST_ENTRY(requestInfoUpdate, 192);
NORVANE_HOST_ENTRY(getServerVersion, 193);
NORVANE_HOST_ENTRY(isWhispering, 194);
NORVANE_HOST_ENTRY(isReceivingWhisper, 195);
NORVANE_HOST_ENTRY(getAvatar, 196);
NORVANE_HOST_ENTRY(setPluginMenuEnabled, 197);
NORVANE_HOST_ENTRY(showHotkeySetup, 198);
NORVANE_HOST_ENTRY(requestHotkeyInputDialog, 199);
NORVANE_HOST_ENTRY(getHotkeyFromKeyword, 200);
NORVANE_HOST_ENTRY(getClientDisplayName, 201);
NORVANE_HOST_ENTRY(getBookmarkList, 202);
NORVANE_HOST_ENTRY(getProfileList, 203);
NORVANE_HOST_ENTRY(guiConnect, 204);
NORVANE_HOST_ENTRY(guiConnectBookmark, 205);
NORVANE_HOST_ENTRY(createBookmark, 206);
NORVANE_HOST_ENTRY(getPermissionIDByName, 207);
// Last entry that is present whatever the API version. Index 208 makes 209 entries, the whole
// table of an API 21 build.
NORVANE_HOST_ENTRY(getClientNeededPermission, 208);
#if TS3_PLUGIN_API_VERSION >= 23
// A later API only appends, so this entry takes the first free index, 209, and the ones before it
// keep theirs. The condition must match the one around the member in the header, or offsetof fails
// to compile.
NORVANE_HOST_ENTRY(notifyKeyEvent, 209);
#endif
#if TS3_PLUGIN_API_VERSION >= 24
// Sixteen entries, 210 to 225, which bring the table to 226.
NORVANE_HOST_ENTRY(startRecording, 210);
NORVANE_HOST_ENTRY(stopRecording, 211);
NORVANE_HOST_ENTRY(requestClientsMove, 212);
NORVANE_HOST_ENTRY(requestClientsKickFromChannel, 213);
NORVANE_HOST_ENTRY(requestClientsKickFromServer, 214);
NORVANE_HOST_ENTRY(requestMuteClientsTemporary, 215);
NORVANE_HOST_ENTRY(requestUnmuteClientsTemporary, 216);
NORVANE_HOST_ENTRY(getPermissionNameByID, 217);
NORVANE_HOST_ENTRY(clientPropertyFlagToString, 218);
NORVANE_HOST_ENTRY(channelPropertyFlagToString, 219);
NORVANE_HOST_ENTRY(serverPropertyFlagToString, 220);
NORVANE_HOST_ENTRY(setServerVariableAsInt, 221);
NORVANE_HOST_ENTRY(setServerVariableAsUInt64, 222);
NORVANE_HOST_ENTRY(setServerVariableAsDouble, 223);
NORVANE_HOST_ENTRY(setServerVariableAsString, 224);
NORVANE_HOST_ENTRY(flushServerUpdates, 225);
#endif
#if TS3_PLUGIN_API_VERSION >= 26
// Four more entries, 226 to 229, which bring the table to 230.
NORVANE_HOST_ENTRY(getServerGroupIDByName, 226);
NORVANE_HOST_ENTRY(getServerGroupNameByID, 227);
NORVANE_HOST_ENTRY(getChannelGroupIDByName, 228);
NORVANE_HOST_ENTRY(getChannelGroupNameByID, 229);
#endif

#undef NORVANE_HOST_ENTRY

// The offset checks cannot notice a member added behind the last one listed; only the total size
// can. With 8-byte pointers it must be 209 * 8 = 1672 bytes for API 21 and 230 * 8 = 1840 for API
// 26. It also rules out padding, which the byte-wise comparisons below rely on.
static_assert(sizeof(TS3Functions) == kHostTableEntries * sizeof(void*), "host table has entries beyond the host's");

// Records the host allocates or reads; their layouts are the host's too.
static_assert(offsetof(PluginMenuItem, type) == 0, "PluginMenuItem.type");
// The type fills bytes 0 to 3 and the id starts directly after it. These offsets hold for 32-bit
// and 64-bit builds alike, so they stand outside any platform condition.
static_assert(offsetof(PluginMenuItem, id) == 4, "PluginMenuItem.id");
static_assert(offsetof(PluginMenuItem, text) == 8, "PluginMenuItem.text");
// The offset of icon alone would not show a shorter text buffer followed by padding or another
// member, so the length is pinned too: 8 + 128 = 136, where icon begins.
static_assert(sizeof(PluginMenuItem::text) == 128, "PluginMenuItem.text size");
static_assert(offsetof(PluginMenuItem, icon) == 136, "PluginMenuItem.icon");
static_assert(sizeof(PluginMenuItem::icon) == 128, "PluginMenuItem.icon size");
// 136 + 128 = 264, so nothing can follow icon unnoticed.
static_assert(sizeof(PluginMenuItem) == 264, "PluginMenuItem size");

static_assert(offsetof(PluginHotkey, keyword) == 0, "PluginHotkey.keyword");
// Together with the total of 256 this splits the record into two halves of 128 bytes, keyword
// first and description second.
static_assert(offsetof(PluginHotkey, description) == 128, "PluginHotkey.description");
static_assert(sizeof(PluginHotkey) == 256, "PluginHotkey size");

// First members sit at offset 0 whatever the pointer width, so these two checks need no platform
// condition; the ones that depend on the width follow inside it.
static_assert(offsetof(PluginBookmarkItem, name) == 0, "PluginBookmarkItem.name");
static_assert(offsetof(PluginBookmarkList, itemcount) == 0, "PluginBookmarkList.itemcount");
#if defined(__LP64__) || defined(_WIN64)
// 64-bit Windows does not define __LP64__, hence the second macro in the condition. The name takes
// the first 8 bytes here, and the gap between isFolder and offset 16 aligns the member after it.
static_assert(offsetof(PluginBookmarkItem, isFolder) == 8, "PluginBookmarkItem.isFolder");
static_assert(offsetof(PluginBookmarkItem, uuid) == 16, "PluginBookmarkItem.uuid");
// The same offset as uuid is intended: the two share one slot, so an item carries one or the
// other, not both. The slot ends the record at 16 + 8 = 24.
static_assert(offsetof(PluginBookmarkItem, folder) == 16, "PluginBookmarkItem.folder");
static_assert(sizeof(PluginBookmarkItem) == 24, "PluginBookmarkItem size");
static_assert(offsetof(PluginBookmarkList, items) == 8, "PluginBookmarkList.items");
#endif

// The numbers the plug-in passes to or compares with the host.
static_assert((TS3_PLUGIN_API_VERSION == 21 && kHostTableEntries == 209) ||
                  (TS3_PLUGIN_API_VERSION == 23 && kHostTableEntries == 210) ||
                  (TS3_PLUGIN_API_VERSION == 26 && kHostTableEntries == 230),
              "the table has the entries of the build's API");
// These constants cross the library boundary as bare numbers. A shifted value would still compile
// and simply mean something else to the host.
static_assert(LogLevel_DEBUG == 3, "LogLevel_DEBUG");
static_assert(STATUS_DISCONNECTED == 0, "STATUS_DISCONNECTED");
static_assert(STATUS_CONNECTION_ESTABLISHED == 4, "STATUS_CONNECTION_ESTABLISHED");
static_assert(PLUGIN_CONNECT_TAB_NEW_IF_CURRENT_CONNECTED == 2, "PLUGIN_CONNECT_TAB_NEW_IF_CURRENT_CONNECTED");
static_assert(PluginCommandTarget_SERVER == 1, "PluginCommandTarget_SERVER");
static_assert(CLIENT_NICKNAME == 1, "CLIENT_NICKNAME");
static_assert(CLIENT_FLAG_TALKING == 4, "CLIENT_FLAG_TALKING");
static_assert(CLIENT_INPUT_DEACTIVATED == 10, "CLIENT_INPUT_DEACTIVATED");
static_assert(VIRTUALSERVER_NAME == 1, "VIRTUALSERVER_NAME");
// Numbering starts at 0 here, while CLIENT_NICKNAME and VIRTUALSERVER_NAME are both 1, so one list
// cannot be inferred from another.
static_assert(CHANNEL_NAME == 0, "CHANNEL_NAME");
// Ids go to and come from the host in these widths; with another one, the elements of an id array
// would be read from the wrong places.
static_assert(sizeof(uint64) == 8 && sizeof(anyID) == 2, "id widths");

// Gives every entry a distinct, recognisable value (never called).
TS3Functions TableOfMarkers() {
    std::uintptr_t markers[kHostTableEntries];
    // Starting at 0x1000 keeps entry 0 different from a null entry, and the step of 0x10 keeps
    // neighbours apart: index 5 becomes 0x1050 and index 208 becomes 0x1D00. MarkerAt repeats this
    // formula, so the two must change together.
    for (std::size_t i = 0; i < kHostTableEntries; ++i) markers[i] = 0x1000 + i * 0x10;
    TS3Functions table;
    static_assert(sizeof markers == sizeof table, "marker array covers the table");
    // The entries have many different function pointer types, so the values go in as raw bytes
    // instead of through one cast per member. The size check above ensures that the copy neither
    // overruns the table nor leaves part of it unset.
    std::memcpy(&table, markers, sizeof table);
    return table;
}

// Expected value for an index, for example 0x1B90 for 185. The tests compare it with what the
// plug-in stored under a member's name.
std::uintptr_t MarkerAt(std::size_t index) { return 0x1000 + index * 0x10; }

// Reverse of the copy in TableOfMarkers: takes an entry of whatever function pointer type and
// returns its bytes as an integer, so that it can be compared with a marker without being called.
template <typename Entry>
std::uintptr_t Bits(Entry entry) {
    std::uintptr_t bits = 0;
    static_assert(sizeof entry == sizeof bits, "entries are pointer-sized");
    std::memcpy(&bits, &entry, sizeof bits);
    return bits;
}

// The plug-in keeps the whole table it is handed by value, entry for entry.
TEST(HostTable, HandedOverTableIsKeptWhole) {
    const TS3Functions handed = TableOfMarkers();
    // Called through the plug-in's own declaration, so caller and callee agree on the size of the
    // table. The test further down covers a caller whose table is longer.
    ts3plugin_setFunctionPointers(handed);
    EXPECT_TRUE(norvane::HostAvailable());
    // Comparing bytes is enough because the table is nothing but pointers, without padding. The
    // named checks that follow add what this one cannot show: that a member name leads to the
    // intended index.
    EXPECT_EQ(0, std::memcmp(&ts3Functions, &handed, sizeof handed));
    EXPECT_EQ(MarkerAt(5), Bits(ts3Functions.freeMemory));
    EXPECT_EQ(MarkerAt(6), Bits(ts3Functions.logMessage));
    EXPECT_EQ(MarkerAt(47), Bits(ts3Functions.stopConnection));
    EXPECT_EQ(MarkerAt(96), Bits(ts3Functions.getServerConnectionHandlerList));
    EXPECT_EQ(MarkerAt(185), Bits(ts3Functions.printMessageToCurrentTab));
    EXPECT_EQ(MarkerAt(191), Bits(ts3Functions.createReturnCode));
    EXPECT_EQ(MarkerAt(205), Bits(ts3Functions.guiConnectBookmark));
    // The last entry of the API 21 table exists in every build, so this check needs no version
    // condition; it would expose a copy that stopped short.
    EXPECT_EQ(MarkerAt(208), Bits(ts3Functions.getClientNeededPermission));

    // Nothing else in this binary may call into the marker values.
    norvane::SetHostAvailable(false);
    // The flag is lowered before the table is emptied, so it never announces a table of null
    // entries.
    ts3Functions = TS3Functions{};
}

// A host's table as it passes it: N entries, by value. A host of a later API
// passes more entries than the plug-in declares; x86-64 Linux and win32 copy the
// whole structure onto the stack, win64 passes the address of a copy.
template <std::size_t N>
struct HostTableOf {
    // The array is wrapped in a struct because a bare array parameter would decay to a pointer,
    // and the table would no longer travel by value.
    TS3UnusedFunction entry[N];
};

// Plays a host whose table has N entries: fills them with markers, calls the plug-in's entry point
// as a function taking that larger structure, then checks that the plug-in kept the leading
// entries at their places. It leaves the global table empty and the host marked unavailable.
template <std::size_t N>
void HandOverByValue() {
    // With a smaller N the plug-in would read past the structure it was handed, and the comparison
    // below would run past table.entry.
    static_assert(N >= kHostTableEntries, "no client of this API hands over fewer entries");
    HostTableOf<N> table;
    // The loop runs to N, so the entries beyond the plug-in's table carry markers too. If the
    // plug-in read from a shifted place, it would pick up a wrong but recognisable value.
    for (std::size_t i = 0; i < N; ++i) {
        const std::uintptr_t marker = MarkerAt(i);
        std::memcpy(&table.entry[i], &marker, sizeof marker);
    }
    // Called through the host's view of the entry point, as across the library
    // boundary; volatile so the compiler cannot see the plug-in's own signature.
    using HostView = void (*)(HostTableOf<N>);
    // The cast goes by way of void (*)() because GCC accepts that type as a neutral step and does
    // not warn about mismatched function types.
    HostView volatile receive =
        reinterpret_cast<HostView>(reinterpret_cast<void (*)()>(&ts3plugin_setFunctionPointers));
    // With N = 256 and 8-byte pointers the caller passes 2048 bytes, of which an API 21 build
    // takes the first 1672.
    receive(table);
    std::printf("host table of %zu entries handed over by value; the plug-in (API %d) keeps %zu\n", N,
                ts3plugin_apiVersion(), sizeof(TS3Functions) / sizeof(void*));
    // The length is that of the plug-in's table, not the host's, so the surplus entries are left
    // out of the comparison.
    EXPECT_EQ(0, std::memcmp(&ts3Functions, table.entry, sizeof ts3Functions)) << N << " entries";
    EXPECT_EQ(MarkerAt(6), Bits(ts3Functions.logMessage)) << N << " entries";
    EXPECT_EQ(MarkerAt(185), Bits(ts3Functions.printMessageToCurrentTab)) << N << " entries";
    EXPECT_EQ(MarkerAt(205), Bits(ts3Functions.guiConnectBookmark)) << N << " entries";
    EXPECT_EQ(MarkerAt(208), Bits(ts3Functions.getClientNeededPermission)) << N << " entries";
#if TS3_PLUGIN_API_VERSION >= 23
    EXPECT_EQ(MarkerAt(209), Bits(ts3Functions.notifyKeyEvent)) << N << " entries";
#endif
#if TS3_PLUGIN_API_VERSION >= 26
    // The last entry of the API 26 table, 0x1E50, shows that the copy reaches the end of the
    // longest table a build declares.
    EXPECT_EQ(MarkerAt(229), Bits(ts3Functions.getChannelGroupNameByID)) << N << " entries";
#endif
    norvane::SetHostAvailable(false);
    // Entry i gets the same marker for every N. Without this reset, a handover that stored nothing
    // would still pass on what the previous call left behind.
    ts3Functions = TS3Functions{};
}

// Every client that loads this build hands over a table at least as long as
// the build's: the clients' tables (209 entries for API 21 and 22, 210 for 23,
// 226 for 24, 230 for 26) and a longer one of a client to come.
TEST(HostTable, LongerTableHandedByValueIsReadAtItsPlaces) {
    // The base case, a host table of exactly the build's length.
    HandOverByValue<kHostTableEntries>();
    // if constexpr is needed because a plain if would still instantiate the call, and the size
    // assertion would stop a build with a longer table. An API 21 build runs 209, 210, 226, 230
    // and 256; an API 23 build starts at 210; an API 26 build runs only 230 and 256.
    if constexpr (kHostTableEntries < 210) HandOverByValue<210>();
    if constexpr (kHostTableEntries < 226) HandOverByValue<226>();
    if constexpr (kHostTableEntries < 230) HandOverByValue<230>();
    // Longer than the tables listed above, so every build meets at least one host with surplus
    // entries.
    HandOverByValue<256>();
}

}  // namespace
