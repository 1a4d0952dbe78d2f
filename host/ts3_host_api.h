// Declarations of the voice client's plug-in interface as this plug-in and the
// host simulator use it, for the API the build is made for (TS3_PLUGIN_API_VERSION,
// set by the build: 21, 23 or 26). Layouts and numbers are the host's: the host
// hands the function table over by value, so every entry keeps its place. Later
// APIs only append entries to the table; everything else here is the same in all.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// The host's own 64-bit type, used for handlers and channels. It isn't interchangeable with
// std::uint64_t behind a pointer: where that is unsigned long, a uint64* parameter won't accept
// its address, though both are 8 bytes wide.
typedef unsigned long long uint64;
// Client ids are 16 bits wide, 0 to 65535. Lists of them are ended by a 0 element, so 0 can't
// stand for a client in a list.
typedef unsigned short anyID;

#ifndef TS3_PLUGIN_API_VERSION
#error "TS3_PLUGIN_API_VERSION is set by the build (NORVANE_PLUGIN_API)"
#endif
#if TS3_PLUGIN_API_VERSION == 21
// Places 0 to 208. The number is written out by hand so that the size assertion after the table
// checks the entry list against something not derived from it.
#define TS3_FUNCTION_TABLE_ENTRIES 209
#elif TS3_PLUGIN_API_VERSION == 23
// One entry more than API 21: notifyKeyEvent, at place 209.
#define TS3_FUNCTION_TABLE_ENTRIES 210
#elif TS3_PLUGIN_API_VERSION == 26
// Twenty more than API 23: 16 from the list for API 24 and 4 from the one for API 26, so the last
// place is 229.
#define TS3_FUNCTION_TABLE_ENTRIES 230
#else
#error "TS3_PLUGIN_API_VERSION must be 21, 23 or 26"
#endif
// Sizes both arrays of PluginMenuItem, and the host reads that struct by its layout. Another value
// would move icon and change the size of the struct.
#define PLUGIN_MENU_BUFSZ 128
// Separate from the menu size although equal to it, since it sets the layout of another struct,
// PluginHotkey.
#define PLUGIN_HOTKEY_BUFSZ 128

// The numbers count up from 0 to 5 and are passed to logMessage as they are. INFO (4) comes after
// DEBUG (3), so comparing the numbers doesn't order messages strictly by severity.
enum LogLevel {
    LogLevel_CRITICAL = 0,
    LogLevel_ERROR,
    LogLevel_WARNING,
    LogLevel_DEBUG,
    LogLevel_INFO,
    LogLevel_DEVEL
};

// The values rise from 0 to 4 as a connection progresses, so a range test works: "<
// STATUS_CONNECTED" covers both disconnected and connecting. getConnectionStatus delivers the
// value through a plain int, so a new enumerator in the middle would silently change the meaning
// of what the host writes.
enum ConnectStatus {
    STATUS_DISCONNECTED = 0,
    STATUS_CONNECTING,
    STATUS_CONNECTED,
    // Value 3 passes a test for at least STATUS_CONNECTED but not one for
    // STATUS_CONNECTION_ESTABLISHED, so code that needs the channels and clients of a server
    // should test for the latter.
    STATUS_CONNECTION_ESTABLISHING,
    STATUS_CONNECTION_ESTABLISHED
};

// Two of the three values are nonzero. A plain truth test therefore also counts talking while
// disabled (2) as talking; compare with STATUS_TALKING to leave it out.
enum TalkStatus {
    STATUS_NOT_TALKING = 0,
    STATUS_TALKING = 1,
    STATUS_TALKING_WHILE_DISABLED = 2
};

// First argument of guiConnect and guiConnectBookmark. It decides whether the connection opens in
// a new tab, takes the current one, or takes a new one only if the current tab is already
// connected.
enum PluginConnectTab {
    PLUGIN_CONNECT_TAB_NEW = 0,
    PLUGIN_CONNECT_TAB_CURRENT,
    PLUGIN_CONNECT_TAB_NEW_IF_CURRENT_CONNECTED
};

// Values for the targetMode of sendPluginCommand. That parameter is a plain int, so the compiler
// accepts any number there and won't notice a value from another enum. PluginCommandTarget_CLIENT
// is the mode that goes with a targetIDs list.
enum PluginTargetMode {
    PluginCommandTarget_CURRENT_CHANNEL = 0,
    PluginCommandTarget_SERVER,
    PluginCommandTarget_CLIENT,
    PluginCommandTarget_CURRENT_CHANNEL_SUBSCRIBED_CLIENTS
};

// Selects which list getProfileList returns. The order, capture, playback, hotkey, sound and
// identity, is also the order in which guiConnect takes its five profile arguments, which helps
// when names from these lists are passed on.
enum PluginGuiProfile {
    PLUGIN_GUI_SOUND_CAPTURE = 0,
    PLUGIN_GUI_SOUND_PLAYBACK,
    PLUGIN_GUI_HOTKEY,
    PLUGIN_GUI_SOUNDPACK,
    PLUGIN_GUI_IDENTITY
};

// Says where a PluginMenuItem belongs: in the plug-in's global menu, or in the context menu of a
// channel or a client.
enum PluginMenuType {
    PLUGIN_MENU_TYPE_GLOBAL = 0,
    PLUGIN_MENU_TYPE_CHANNEL,
    PLUGIN_MENU_TYPE_CLIENT
};

// Its values 1 and 2 match those of PluginMenuType, but 0 means a server here and the global menu
// there, so the two enums aren't interchangeable.
enum PluginItemType {
    PLUGIN_SERVER = 0,
    PLUGIN_CHANNEL,
    PLUGIN_CLIENT
};

// Passed as the size_t flag of getServerVariableAsString. The enumerator converts without a cast,
// so a property of a channel or client would compile there as well and ask for something else:
// CHANNEL_NAME is 0, which here is the unique identifier.
enum VirtualServerProperties {
    VIRTUALSERVER_UNIQUE_IDENTIFIER = 0,
    VIRTUALSERVER_NAME = 1
};

// The flag for getChannelVariableAsString. Only the name is declared, and its 0 is the host's
// number.
enum ChannelProperties {
    CHANNEL_NAME = 0
};

// Numbered by position from 0 to 21, so the order is part of the interface: CLIENT_FLAG_TALKING is
// 4, CLIENT_INPUT_DEACTIVATED 10 and CLIENT_ENCRYPTION_CIPHERS 21. An entry put in or left out
// would shift all those after it. The same numbers serve the integer and the string calls, for the
// own client and for others, so the caller has to pick the call that fits the property's type.
enum ClientProperties {
    CLIENT_UNIQUE_IDENTIFIER = 0,
    CLIENT_NICKNAME,
    CLIENT_VERSION,
    CLIENT_PLATFORM,
    CLIENT_FLAG_TALKING,
    CLIENT_INPUT_MUTED,
    CLIENT_OUTPUT_MUTED,
    CLIENT_OUTPUTONLY_MUTED,
    CLIENT_INPUT_HARDWARE,
    CLIENT_OUTPUT_HARDWARE,
    CLIENT_INPUT_DEACTIVATED,
    CLIENT_IDLE_TIME,
    CLIENT_DEFAULT_CHANNEL,
    CLIENT_DEFAULT_CHANNEL_PASSWORD,
    CLIENT_SERVER_PASSWORD,
    CLIENT_META_DATA,
    CLIENT_IS_MUTED,
    CLIENT_IS_RECORDING,
    CLIENT_VOLUME_MODIFICATOR,
    CLIENT_VERSION_SIGN,
    CLIENT_SECURITY_HASH,
    CLIENT_ENCRYPTION_CIPHERS
};

// The rarer own-client properties, numbered on from ClientProperties.
enum ClientPropertiesRare {
    // Written as a number because the properties from 22 to 37 aren't declared here; counting on
    // from the enum above would give 22.
    CLIENT_AWAY = 38,
    // Again a number of its own, as 39 to 56 are left out. Both values go into the same flag
    // parameter as those of ClientProperties, so they must stay clear of 0 to 21.
    CLIENT_IS_CHANNEL_COMMANDER = 57
};

// What the host's unsigned int calls return. Only ERROR_ok is 0, so any nonzero result is a
// failure and the call's output shouldn't be relied on. The values are spelled out, so a code can
// be added anywhere without moving the others. The upper byte groups them: 0x02 for clients, 0x03
// for channels, 0x04 for servers.
enum Ts3ErrorCode {
    ERROR_ok = 0x0000,
    ERROR_undefined = 0x0001,
    ERROR_not_implemented = 0x0002,
    ERROR_client_invalid_id = 0x0200,
    ERROR_channel_invalid_id = 0x0300,
    ERROR_server_invalid_id = 0x0400,
    ERROR_parameter_invalid = 0x0602,
    ERROR_not_connected = 0x0604
};

// Shared with the host byte for byte. With 4-byte enums and ints, text starts at offset 8 and icon
// at 136, and the whole struct takes 264 bytes. Fields can't be reordered, added or resized.
struct PluginMenuItem {
    enum PluginMenuType type;
    // The plug-in's own number for the item; setPluginMenuEnabled takes it as menuID to switch
    // that item on or off.
    int id;
    // A C string within the array, so at most 127 bytes of text and the terminating NUL. Longer
    // text has to be cut before it is copied in, or it would run into icon.
    char text[PLUGIN_MENU_BUFSZ];
    char icon[PLUGIN_MENU_BUFSZ];
};

// Two C strings in fixed arrays, 256 bytes in all with description at offset 128. Each holds at
// most 127 bytes and its NUL.
struct PluginHotkey {
    char keyword[PLUGIN_HOTKEY_BUFSZ];
    char description[PLUGIN_HOTKEY_BUFSZ];
};

// Declared ahead because the two types refer to each other: an item may point to a list, and a
// list contains items.
struct PluginBookmarkList;
// One node of the bookmark tree. On a 64-bit platform name lies at 0, isFolder at 8 and the union
// at 16, which makes 24 bytes; on a 32-bit one the struct takes 12.
struct PluginBookmarkItem {
    char* name;
    // Tells which member of the union holds: folder if it is nonzero, uuid if it is 0. Test it
    // first, since the wrong member would treat a string as a list or the reverse.
    unsigned char isFolder;
    // Fills isFolder up to four bytes, so the gap is part of the declared layout.
    unsigned char reserved[3];
    // Both members are pointers sharing one place. A uuid is what guiConnectBookmark takes to open
    // the bookmark; a folder leads to another list, so a walk over all bookmarks has to descend
    // into it.
    union {
        char* uuid;
        struct PluginBookmarkList* folder;
    };
};
// The declared size covers a single item, while the host's block goes on for itemcount of them. On
// a 64-bit platform items starts at 8, so three items need 8 + 3 * 24 = 80 bytes although sizeof
// gives 32. Use the list through its pointer: a copy by value would keep only the first item.
struct PluginBookmarkList {
    int itemcount;
    struct PluginBookmarkItem items[1];  // itemcount entries in the host's block
};

// Entries this plug-in never calls keep their place with a neutral pointer type.
typedef unsigned int (*TS3UnusedFunction)();

// The host's function table, the one list of its entries, in the host's order:
// the order is the binary interface (the host hands the table over by value, so
// an entry is found by its place). ENTRY(result, name, parameters) is an entry
// this plug-in calls, with its C signature; UNUSED(name) one it never calls.
// Later APIs only append. The table's declaration, the simulator's names and
// its table are made from it.
// clang-format off
#define NORVANE_HOST_FUNCTIONS_21(ENTRY, UNUSED) \
    ENTRY(unsigned int, getClientLibVersion, (char** result)) \
    ENTRY(unsigned int, getClientLibVersionNumber, (uint64* result)) \
    ENTRY(unsigned int, spawnNewServerConnectionHandler, (int port, uint64* result)) \
    ENTRY(unsigned int, destroyServerConnectionHandler, (uint64 serverConnectionHandlerID)) \
    ENTRY(unsigned int, getErrorMessage, (unsigned int errorCode, char** error)) \
    ENTRY(unsigned int, freeMemory, (void* pointer)) \
    ENTRY(unsigned int, logMessage, (const char* logMessage, enum LogLevel severity, const char* channel, \
                                     uint64 logID)) \
    UNUSED(getPlaybackDeviceList) \
    UNUSED(getPlaybackModeList) \
    UNUSED(getCaptureDeviceList) \
    UNUSED(getCaptureModeList) \
    UNUSED(getDefaultPlaybackDevice) \
    UNUSED(getDefaultPlayBackMode) \
    UNUSED(getDefaultCaptureDevice) \
    UNUSED(getDefaultCaptureMode) \
    UNUSED(openPlaybackDevice) \
    ENTRY(unsigned int, openCaptureDevice, (uint64 serverConnectionHandlerID, const char* modeID, \
                                            const char* captureDevice)) \
    UNUSED(getCurrentPlaybackDeviceName) \
    UNUSED(getCurrentPlayBackMode) \
    UNUSED(getCurrentCaptureDeviceName) \
    UNUSED(getCurrentCaptureMode) \
    UNUSED(initiateGracefulPlaybackShutdown) \
    UNUSED(closePlaybackDevice) \
    UNUSED(closeCaptureDevice) \
    UNUSED(activateCaptureDevice) \
    UNUSED(playWaveFileHandle) \
    UNUSED(pauseWaveFileHandle) \
    UNUSED(closeWaveFileHandle) \
    ENTRY(unsigned int, playWaveFile, (uint64 serverConnectionHandlerID, const char* path)) \
    ENTRY(unsigned int, registerCustomDevice, (const char* deviceID, const char* deviceDisplayName, int capFrequency, \
                                               int capChannels, int playFrequency, int playChannels)) \
    UNUSED(unregisterCustomDevice) \
    ENTRY(unsigned int, processCustomCaptureData, (const char* deviceName, const short* buffer, int samples)) \
    UNUSED(acquireCustomPlaybackData) \
    UNUSED(getPreProcessorInfoValueFloat) \
    UNUSED(getPreProcessorConfigValue) \
    ENTRY(unsigned int, setPreProcessorConfigValue, (uint64 serverConnectionHandlerID, const char* ident, \
                                                     const char* value)) \
    UNUSED(getEncodeConfigValue) \
    UNUSED(getPlaybackConfigValueAsFloat) \
    ENTRY(unsigned int, setPlaybackConfigValue, (uint64 serverConnectionHandlerID, const char* ident, \
                                                 const char* value)) \
    ENTRY(unsigned int, setClientVolumeModifier, (uint64 serverConnectionHandlerID, anyID clientID, float value)) \
    UNUSED(startVoiceRecording) \
    UNUSED(stopVoiceRecording) \
    UNUSED(systemset3DListenerAttributes) \
    UNUSED(set3DWaveAttributes) \
    UNUSED(systemset3DSettings) \
    UNUSED(channelset3DAttributes) \
    ENTRY(unsigned int, startConnection, (uint64 serverConnectionHandlerID, const char* identity, const char* ip, \
                                          unsigned int port, const char* nickname, const char** defaultChannelArray, \
                                          const char* defaultChannelPassword, const char* serverPassword)) \
    ENTRY(unsigned int, stopConnection, (uint64 serverConnectionHandlerID, const char* quitMessage)) \
    ENTRY(unsigned int, requestClientMove, (uint64 serverConnectionHandlerID, anyID clientID, uint64 newChannelID, \
                                            const char* password, const char* returnCode)) \
    UNUSED(requestClientVariables) \
    UNUSED(requestClientKickFromChannel) \
    UNUSED(requestClientKickFromServer) \
    UNUSED(requestChannelDelete) \
    UNUSED(requestChannelMove) \
    ENTRY(unsigned int, requestSendPrivateTextMsg, (uint64 serverConnectionHandlerID, const char* message, \
                                                    anyID targetClientID, const char* returnCode)) \
    ENTRY(unsigned int, requestSendChannelTextMsg, (uint64 serverConnectionHandlerID, const char* message, \
                                                    uint64 targetChannelID, const char* returnCode)) \
    UNUSED(requestSendServerTextMsg) \
    UNUSED(requestConnectionInfo) \
    UNUSED(requestClientSetWhisperList) \
    ENTRY(unsigned int, requestChannelSubscribe, (uint64 serverConnectionHandlerID, const uint64* channelIDArray, \
                                                  const char* returnCode)) \
    ENTRY(unsigned int, requestChannelSubscribeAll, (uint64 serverConnectionHandlerID, const char* returnCode)) \
    ENTRY(unsigned int, requestChannelUnsubscribe, (uint64 serverConnectionHandlerID, const uint64* channelIDArray, \
                                                    const char* returnCode)) \
    ENTRY(unsigned int, requestChannelUnsubscribeAll, (uint64 serverConnectionHandlerID, const char* returnCode)) \
    UNUSED(requestChannelDescription) \
    ENTRY(unsigned int, requestMuteClients, (uint64 serverConnectionHandlerID, const anyID* clientIDArray, \
                                             const char* returnCode)) \
    ENTRY(unsigned int, requestUnmuteClients, (uint64 serverConnectionHandlerID, const anyID* clientIDArray, \
                                               const char* returnCode)) \
    ENTRY(unsigned int, requestClientPoke, (uint64 serverConnectionHandlerID, anyID clientID, const char* message, \
                                            const char* returnCode)) \
    UNUSED(requestClientIDs) \
    UNUSED(clientChatClosed) \
    UNUSED(clientChatComposing) \
    UNUSED(requestServerTemporaryPasswordAdd) \
    UNUSED(requestServerTemporaryPasswordDel) \
    UNUSED(requestServerTemporaryPasswordList) \
    ENTRY(unsigned int, getClientID, (uint64 serverConnectionHandlerID, anyID* result)) \
    ENTRY(unsigned int, getClientSelfVariableAsInt, (uint64 serverConnectionHandlerID, size_t flag, int* result)) \
    ENTRY(unsigned int, getClientSelfVariableAsString, (uint64 serverConnectionHandlerID, size_t flag, char** result)) \
    ENTRY(unsigned int, setClientSelfVariableAsInt, (uint64 serverConnectionHandlerID, size_t flag, int value)) \
    ENTRY(unsigned int, setClientSelfVariableAsString, (uint64 serverConnectionHandlerID, size_t flag, \
                                                        const char* value)) \
    ENTRY(unsigned int, flushClientSelfUpdates, (uint64 serverConnectionHandlerID, const char* returnCode)) \
    ENTRY(unsigned int, getClientVariableAsInt, (uint64 serverConnectionHandlerID, anyID clientID, size_t flag, \
                                                 int* result)) \
    UNUSED(getClientVariableAsUInt64) \
    ENTRY(unsigned int, getClientVariableAsString, (uint64 serverConnectionHandlerID, anyID clientID, size_t flag, \
                                                    char** result)) \
    UNUSED(getClientList) \
    ENTRY(unsigned int, getChannelOfClient, (uint64 serverConnectionHandlerID, anyID clientID, uint64* result)) \
    UNUSED(getChannelVariableAsInt) \
    UNUSED(getChannelVariableAsUInt64) \
    ENTRY(unsigned int, getChannelVariableAsString, (uint64 serverConnectionHandlerID, uint64 channelID, size_t flag, \
                                                     char** result)) \
    UNUSED(getChannelIDFromChannelNames) \
    UNUSED(setChannelVariableAsInt) \
    UNUSED(setChannelVariableAsUInt64) \
    UNUSED(setChannelVariableAsString) \
    UNUSED(flushChannelUpdates) \
    UNUSED(flushChannelCreation) \
    ENTRY(unsigned int, getChannelList, (uint64 serverConnectionHandlerID, uint64** result)) \
    ENTRY(unsigned int, getChannelClientList, (uint64 serverConnectionHandlerID, uint64 channelID, anyID** result)) \
    ENTRY(unsigned int, getParentChannelOfChannel, (uint64 serverConnectionHandlerID, uint64 channelID, \
                                                    uint64* result)) \
    ENTRY(unsigned int, getServerConnectionHandlerList, (uint64** result)) \
    UNUSED(getServerVariableAsInt) \
    UNUSED(getServerVariableAsUInt64) \
    ENTRY(unsigned int, getServerVariableAsString, (uint64 serverConnectionHandlerID, size_t flag, char** result)) \
    ENTRY(unsigned int, requestServerVariables, (uint64 serverConnectionHandlerID)) \
    ENTRY(unsigned int, getConnectionStatus, (uint64 serverConnectionHandlerID, int* result)) \
    UNUSED(getConnectionVariableAsUInt64) \
    UNUSED(getConnectionVariableAsDouble) \
    UNUSED(getConnectionVariableAsString) \
    UNUSED(cleanUpConnectionInfo) \
    ENTRY(unsigned int, requestClientDBIDfromUID, (uint64 serverConnectionHandlerID, \
                                                   const char* clientUniqueIdentifier, const char* returnCode)) \
    UNUSED(requestClientNamefromUID) \
    UNUSED(requestClientNamefromDBID) \
    ENTRY(unsigned int, requestClientEditDescription, (uint64 serverConnectionHandlerID, anyID clientID, \
                                                       const char* clientDescription, const char* returnCode)) \
    UNUSED(requestClientSetIsTalker) \
    UNUSED(requestIsTalker) \
    UNUSED(requestSendClientQueryCommand) \
    UNUSED(getTransferFileName) \
    UNUSED(getTransferFilePath) \
    UNUSED(getTransferFileSize) \
    UNUSED(getTransferFileSizeDone) \
    UNUSED(isTransferSender) \
    UNUSED(getTransferStatus) \
    UNUSED(getCurrentTransferSpeed) \
    UNUSED(getAverageTransferSpeed) \
    UNUSED(getTransferRunTime) \
    UNUSED(sendFile) \
    UNUSED(requestFile) \
    UNUSED(haltTransfer) \
    UNUSED(requestFileList) \
    UNUSED(requestFileInfo) \
    UNUSED(requestDeleteFile) \
    UNUSED(requestCreateDirectory) \
    UNUSED(requestRenameFile) \
    UNUSED(requestMessageAdd) \
    UNUSED(requestMessageDel) \
    UNUSED(requestMessageGet) \
    UNUSED(requestMessageList) \
    UNUSED(requestMessageUpdateFlag) \
    UNUSED(verifyServerPassword) \
    UNUSED(verifyChannelPassword) \
    UNUSED(banclient) \
    UNUSED(banadd) \
    UNUSED(banclientdbid) \
    UNUSED(bandel) \
    UNUSED(bandelall) \
    UNUSED(requestBanList) \
    UNUSED(requestComplainAdd) \
    UNUSED(requestComplainDel) \
    UNUSED(requestComplainDelAll) \
    UNUSED(requestComplainList) \
    UNUSED(requestServerGroupList) \
    UNUSED(requestServerGroupAdd) \
    UNUSED(requestServerGroupDel) \
    UNUSED(requestServerGroupAddClient) \
    UNUSED(requestServerGroupDelClient) \
    UNUSED(requestServerGroupsByClientID) \
    UNUSED(requestServerGroupAddPerm) \
    UNUSED(requestServerGroupDelPerm) \
    UNUSED(requestServerGroupPermList) \
    UNUSED(requestServerGroupClientList) \
    UNUSED(requestChannelGroupList) \
    UNUSED(requestChannelGroupAdd) \
    UNUSED(requestChannelGroupDel) \
    UNUSED(requestChannelGroupAddPerm) \
    UNUSED(requestChannelGroupDelPerm) \
    UNUSED(requestChannelGroupPermList) \
    UNUSED(requestSetClientChannelGroup) \
    UNUSED(requestChannelAddPerm) \
    UNUSED(requestChannelDelPerm) \
    ENTRY(unsigned int, requestChannelPermList, (uint64 serverConnectionHandlerID, uint64 channelID, \
                                                 const char* returnCode)) \
    UNUSED(requestClientAddPerm) \
    UNUSED(requestClientDelPerm) \
    ENTRY(unsigned int, requestClientPermList, (uint64 serverConnectionHandlerID, uint64 clientDatabaseID, \
                                                const char* returnCode)) \
    UNUSED(requestChannelClientAddPerm) \
    UNUSED(requestChannelClientDelPerm) \
    UNUSED(requestChannelClientPermList) \
    UNUSED(privilegeKeyUse) \
    UNUSED(requestPermissionList) \
    UNUSED(requestPermissionOverview) \
    UNUSED(clientPropertyStringToFlag) \
    UNUSED(channelPropertyStringToFlag) \
    UNUSED(serverPropertyStringToFlag) \
    ENTRY(void, getAppPath, (char* path, size_t maxLen)) \
    UNUSED(getResourcesPath) \
    UNUSED(getConfigPath) \
    UNUSED(getPluginPath) \
    UNUSED(getCurrentServerConnectionHandlerID) \
    UNUSED(printMessage) \
    ENTRY(void, printMessageToCurrentTab, (const char* message)) \
    UNUSED(urlsToBB) \
    ENTRY(void, sendPluginCommand, (uint64 serverConnectionHandlerID, const char* pluginID, const char* command, \
                                    int targetMode, const anyID* targetIDs, const char* returnCode)) \
    UNUSED(getDirectories) \
    ENTRY(unsigned int, getServerConnectInfo, (uint64 scHandlerID, char* host, unsigned short* port, char* password, \
                                               size_t maxLen)) \
    ENTRY(unsigned int, getChannelConnectInfo, (uint64 scHandlerID, uint64 channelID, char* path, char* password, \
                                                size_t maxLen)) \
    ENTRY(void, createReturnCode, (const char* pluginID, char* returnCode, size_t maxLen)) \
    UNUSED(requestInfoUpdate) \
    UNUSED(getServerVersion) \
    UNUSED(isWhispering) \
    UNUSED(isReceivingWhisper) \
    ENTRY(unsigned int, getAvatar, (uint64 scHandlerID, anyID clientID, char* result, size_t maxLen)) \
    ENTRY(void, setPluginMenuEnabled, (const char* pluginID, int menuID, int enabled)) \
    UNUSED(showHotkeySetup) \
    UNUSED(requestHotkeyInputDialog) \
    UNUSED(getHotkeyFromKeyword) \
    ENTRY(unsigned int, getClientDisplayName, (uint64 scHandlerID, anyID clientID, char* result, size_t maxLen)) \
    ENTRY(unsigned int, getBookmarkList, (struct PluginBookmarkList** list)) \
    ENTRY(unsigned int, getProfileList, (enum PluginGuiProfile profile, int* defaultProfileIdx, char*** result)) \
    ENTRY(unsigned int, guiConnect, (enum PluginConnectTab connectTab, const char* serverLabel, \
                                     const char* serverAddress, const char* serverPassword, const char* nickname, \
                                     const char* channel, const char* channelPassword, const char* captureProfile, \
                                     const char* playbackProfile, const char* hotkeyProfile, const char* soundProfile, \
                                     const char* userIdentity, const char* oneTimeKey, const char* phoneticName, \
                                     uint64* scHandlerID)) \
    ENTRY(unsigned int, guiConnectBookmark, (enum PluginConnectTab connectTab, const char* bookmarkuuid, \
                                             uint64* scHandlerID)) \
    UNUSED(createBookmark) \
    UNUSED(getPermissionIDByName) \
    UNUSED(getClientNeededPermission)

// Kept apart from the list for API 21, whose last entry is at 208, because that host's table has
// no place 209.
#define NORVANE_HOST_FUNCTIONS_23(ENTRY, UNUSED) \
    UNUSED(notifyKeyEvent)

// Sixteen entries for places 210 to 225. No build is made for API 24 itself, so the list is used
// only as a step towards API 26; leaving it out there would put the following entries 16 places
// too early.
#define NORVANE_HOST_FUNCTIONS_24(ENTRY, UNUSED) \
    UNUSED(startRecording) \
    UNUSED(stopRecording) \
    UNUSED(requestClientsMove) \
    UNUSED(requestClientsKickFromChannel) \
    UNUSED(requestClientsKickFromServer) \
    UNUSED(requestMuteClientsTemporary) \
    UNUSED(requestUnmuteClientsTemporary) \
    UNUSED(getPermissionNameByID) \
    UNUSED(clientPropertyFlagToString) \
    UNUSED(channelPropertyFlagToString) \
    UNUSED(serverPropertyFlagToString) \
    UNUSED(setServerVariableAsInt) \
    UNUSED(setServerVariableAsUInt64) \
    UNUSED(setServerVariableAsDouble) \
    UNUSED(setServerVariableAsString) \
    UNUSED(flushServerUpdates)

// The last four places, 226 to 229. They can be added to the table only after the lists for 21, 23
// and 24, in that order.
#define NORVANE_HOST_FUNCTIONS_26(ENTRY, UNUSED) \
    UNUSED(getServerGroupIDByName) \
    UNUSED(getServerGroupNameByID) \
    UNUSED(getChannelGroupIDByName) \
    UNUSED(getChannelGroupNameByID)

// The entries of the build's API.
#if TS3_PLUGIN_API_VERSION >= 26
#define NORVANE_HOST_FUNCTIONS(ENTRY, UNUSED) \
    NORVANE_HOST_FUNCTIONS_21(ENTRY, UNUSED) \
    NORVANE_HOST_FUNCTIONS_23(ENTRY, UNUSED) \
    NORVANE_HOST_FUNCTIONS_24(ENTRY, UNUSED) \
    NORVANE_HOST_FUNCTIONS_26(ENTRY, UNUSED)
#elif TS3_PLUGIN_API_VERSION >= 23
// 209 entries and one more give the 210 that TS3_FUNCTION_TABLE_ENTRIES states for API 23.
#define NORVANE_HOST_FUNCTIONS(ENTRY, UNUSED) \
    NORVANE_HOST_FUNCTIONS_21(ENTRY, UNUSED) \
    NORVANE_HOST_FUNCTIONS_23(ENTRY, UNUSED)
#else
// An API 21 build stops at the first list. A table declared longer than the host's would make the
// by-value handover read past what the host supplied.
#define NORVANE_HOST_FUNCTIONS(ENTRY, UNUSED) NORVANE_HOST_FUNCTIONS_21(ENTRY, UNUSED)
#endif
// clang-format on

#define NORVANE_HOST_FIELD(result, name, parameters) result(*name) parameters;
// Only the size of the pointer counts for these entries. Its type takes no arguments in C++, so a
// call that passes any won't compile; to use such an entry, change its UNUSED line to an ENTRY
// with the host's signature and leave it in its place.
#define NORVANE_HOST_UNUSED_FIELD(name) TS3UnusedFunction name;
// Each list line becomes one member. ENTRY(unsigned int, getConnectionStatus, (uint64
// serverConnectionHandlerID, int* result)) turns into a pointer named getConnectionStatus to a
// function with those parameters and that result. The parameters stand in parentheses in the list
// so that their commas don't split them into several macro arguments. As all members are pointers
// of one size, no padding arises and the place in the list alone gives the offset.
struct TS3Functions {
    NORVANE_HOST_FUNCTIONS(NORVANE_HOST_FIELD, NORVANE_HOST_UNUSED_FIELD)
};
#undef NORVANE_HOST_FIELD
#undef NORVANE_HOST_UNUSED_FIELD

// The layout the hand-written declaration had, entry for entry, on every platform.
static_assert(sizeof(TS3Functions) == TS3_FUNCTION_TABLE_ENTRIES * sizeof(void*), "one pointer per entry");
// These anchors pin single entries to their places, counted in pointers so that they hold for
// 32-bit and 64-bit builds alike. The size assertion above only proves the total; an anchor also
// shows roughly where the list went wrong. Exchanging two entries between anchors leaves them all
// true, so the order there has to be kept by hand.
static_assert(offsetof(TS3Functions, getClientLibVersion) == 0, "getClientLibVersion");
// Six entries come before it, which is byte 48 with 8-byte pointers and 24 with 4-byte ones.
static_assert(offsetof(TS3Functions, logMessage) == 6 * sizeof(void*), "logMessage");
// Guards the device and sound entries before it: with openPlaybackDevice missing from the list,
// startConnection would land at 45 and the build would stop here.
static_assert(offsetof(TS3Functions, startConnection) == 46 * sizeof(void*), "startConnection");
// Covers the 49 entries between startConnection and this one, among them the requests and the
// client and channel queries.
static_assert(offsetof(TS3Functions, getServerConnectionHandlerList) == 96 * sizeof(void*),
              "getServerConnectionHandlerList");
// Follows the long run of entries that are mostly unused, where a lost or doubled line would be
// hard to spot by eye.
static_assert(offsetof(TS3Functions, printMessageToCurrentTab) == 185 * sizeof(void*), "printMessageToCurrentTab");
// The last entry of API 21: place 208 of 209. Later entries must come after it.
static_assert(offsetof(TS3Functions, getClientNeededPermission) == 208 * sizeof(void*), "getClientNeededPermission");
#if TS3_PLUGIN_API_VERSION >= 23
// Shows that the first appended entry directly follows the API 21 table, whose own places stay
// unchanged.
static_assert(offsetof(TS3Functions, notifyKeyEvent) == 209 * sizeof(void*), "notifyKeyEvent");
#endif
#if TS3_PLUGIN_API_VERSION >= 26
// End of the API 24 part: 210 + 16 - 1 = 225.
static_assert(offsetof(TS3Functions, flushServerUpdates) == 225 * sizeof(void*), "flushServerUpdates");
// The last of the 230 entries, so nothing follows it in this table.
static_assert(offsetof(TS3Functions, getChannelGroupNameByID) == 229 * sizeof(void*), "getChannelGroupNameByID");
#endif

}  // extern "C"
