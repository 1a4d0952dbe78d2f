// Declarations of the voice client's plug-in interface as this plug-in and the
// host simulator use it, for the API the build is made for (TS3_PLUGIN_API_VERSION,
// set by the build: 21, 23 or 26). Layouts and numbers are the host's: the host
// hands the function table over by value, so every entry keeps its place. Later
// APIs only append entries to the table; everything else here is the same in all.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Handler, channel and database IDs have this type. It is a distinct type from std::uint64_t where
// that is unsigned long, so pointers to the two don't convert even though both have 64 bits.
typedef unsigned long long uint64;
// Client IDs are 16 bits wide. A wider value passed as anyID is cut without an error: 65537
// arrives as 1.
typedef unsigned short anyID;

#ifndef TS3_PLUGIN_API_VERSION
#error "TS3_PLUGIN_API_VERSION is set by the build (NORVANE_PLUGIN_API)"
#endif
#if TS3_PLUGIN_API_VERSION == 21
// Must equal the number of pointers in TS3Functions for the same API. With 8-byte pointers, 209
// entries make a table of 1672 bytes.
#define TS3_FUNCTION_TABLE_ENTRIES 209
#elif TS3_PLUGIN_API_VERSION == 23
// The 209 entries of API 21 plus notifyKeyEvent.
#define TS3_FUNCTION_TABLE_ENTRIES 210
#elif TS3_PLUGIN_API_VERSION == 26
// 210 entries, then 16 from the block for 24 and later and 4 from the block for 26.
#define TS3_FUNCTION_TABLE_ENTRIES 230
#else
#error "TS3_PLUGIN_API_VERSION must be 21, 23 or 26"
#endif
// Sizes both arrays in PluginMenuItem, so another value would move icon and change the size of the
// whole struct. A text has room for 127 bytes and its NUL.
#define PLUGIN_MENU_BUFSZ 128
#define PLUGIN_HOTKEY_BUFSZ 128

// The numbers don't run in order of detail: DEBUG is 3 and INFO is 4. A threshold such as severity
// <= LogLevel_INFO therefore lets debug messages through as well.
enum LogLevel {
    LogLevel_CRITICAL = 0,
    LogLevel_ERROR,
    LogLevel_WARNING,
    LogLevel_DEBUG,
    LogLevel_INFO,
    LogLevel_DEVEL
};

// getConnectionStatus delivers these through an int. CONNECTED is 2 and ESTABLISHED is 4, so a
// test for >= STATUS_CONNECTED is already true while the connection is still being established;
// code that needs a finished connection compares with STATUS_CONNECTION_ESTABLISHED.
enum ConnectStatus {
    STATUS_DISCONNECTED = 0,
    STATUS_CONNECTING,
    STATUS_CONNECTED,
    STATUS_CONNECTION_ESTABLISHING,
    STATUS_CONNECTION_ESTABLISHED
};

// Two of the three values are non-zero, so using the status as a truth value also counts a client
// talking while disabled.
enum TalkStatus {
    STATUS_NOT_TALKING = 0,
    STATUS_TALKING = 1,
    STATUS_TALKING_WHILE_DISABLED = 2
};

// Taken by both guiConnect and guiConnectBookmark to pick the tab the new connection opens in.
enum PluginConnectTab {
    PLUGIN_CONNECT_TAB_NEW = 0,
    PLUGIN_CONNECT_TAB_CURRENT,
    PLUGIN_CONNECT_TAB_NEW_IF_CURRENT_CONNECTED
};

// sendPluginCommand takes the mode as a plain int, so the compiler accepts a number from another
// enum. Only PluginCommandTarget_CLIENT, 2, makes use of the targetIDs list.
enum PluginTargetMode {
    PluginCommandTarget_CURRENT_CHANNEL = 0,
    PluginCommandTarget_SERVER,
    PluginCommandTarget_CLIENT,
    PluginCommandTarget_CURRENT_CHANNEL_SUBSCRIBED_CLIENTS
};

// Selects which list getProfileList returns. The five kinds match the five profile and identity
// arguments of guiConnect, which take names from those lists.
enum PluginGuiProfile {
    PLUGIN_GUI_SOUND_CAPTURE = 0,
    PLUGIN_GUI_SOUND_PLAYBACK,
    PLUGIN_GUI_HOTKEY,
    PLUGIN_GUI_SOUNDPACK,
    PLUGIN_GUI_IDENTITY
};

// Tells where a menu entry appears. The numbers 0 to 2 recur in PluginItemType with other
// meanings: 0 is the global menu here and a server there.
enum PluginMenuType {
    PLUGIN_MENU_TYPE_GLOBAL = 0,
    PLUGIN_MENU_TYPE_CHANNEL,
    PLUGIN_MENU_TYPE_CLIENT
};

enum PluginItemType {
    PLUGIN_SERVER = 0,
    PLUGIN_CHANNEL,
    PLUGIN_CLIENT
};

// Property numbers are unique only within one kind of object. Number 0 is the server's unique
// identifier, a channel's name and a client's unique identifier, and the getters take a bare
// size_t flag, so a constant of the wrong enum compiles and reads another property.
enum VirtualServerProperties {
    VIRTUALSERVER_UNIQUE_IDENTIFIER = 0,
    VIRTUALSERVER_NAME = 1
};

enum ChannelProperties {
    CHANNEL_NAME = 0
};

// Only the first value is written out and the rest count up from it, to 21 for
// CLIENT_ENCRYPTION_CIPHERS. Removing or inserting a name renumbers everything after it: without
// CLIENT_VERSION, CLIENT_INPUT_MUTED would turn from 5 into 4 and ask the host for the talking
// flag.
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
    // Both values have to be explicit: a new enum starts again at 0, and there are gaps before 38
    // and between 38 and 57.
    CLIENT_AWAY = 38,
    CLIENT_IS_CHANNEL_COMMANDER = 57
};

// Table functions that return unsigned int report one of these. The high byte groups them, as 0x02
// for clients, 0x03 for channels and 0x04 for servers. The list is a selection, so callers test
// for ERROR_ok and treat any other number as a failure, named here or not.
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

// The arrays lie inside the struct, so an entry is one block without pointers: with a 4-byte enum,
// text starts at byte 8, icon at 136, and the whole takes 264 bytes.
struct PluginMenuItem {
    enum PluginMenuType type;
    int id;
    char text[PLUGIN_MENU_BUFSZ];
    char icon[PLUGIN_MENU_BUFSZ];
};

// Two fixed arrays in 256 bytes, with the description at byte 128. Each must hold its NUL, which
// leaves 127 bytes of text.
struct PluginHotkey {
    char keyword[PLUGIN_HOTKEY_BUFSZ];
    char description[PLUGIN_HOTKEY_BUFSZ];
};

struct PluginBookmarkList;
struct PluginBookmarkItem {
    char* name;
    // Decides which union member is valid: non-zero means folder, zero means uuid. Reading the
    // other one takes a string for a list or a list for a string.
    unsigned char isFolder;
    unsigned char reserved[3];
    union {
        char* uuid;
        // A folder holds a list of the same form, so a walk over all bookmarks has to recurse.
        struct PluginBookmarkList* folder;
    };
};
// The block is longer than sizeof says whenever itemcount is above 1. With 8-byte pointers the
// items start at byte 8 and take 24 bytes each, so three need 80 bytes while sizeof gives 32.
// Copying the struct by value would keep only the first item; pass the pointer on.
struct PluginBookmarkList {
    int itemcount;
    struct PluginBookmarkItem items[1];  // itemcount entries in the host's block
};

// Entries this plug-in never calls keep their place with a neutral pointer type.
typedef unsigned int (*TS3UnusedFunction)();

// The order of the members is the binary interface: a call goes through whatever pointer lies at
// that offset. A swapped, missing or extra entry still compiles and sends each call behind it to a
// different host function. New entries go at the end, under the guard of their API, and
// TS3_FUNCTION_TABLE_ENTRIES changes with them.
struct TS3Functions {
    // The host allocates the string. Like the other texts and ID arrays delivered through a result
    // pointer, it is released with freeMemory once the call has returned ERROR_ok, not with free
    // or delete.
    unsigned int (*getClientLibVersion)(char** result);
    unsigned int (*getClientLibVersionNumber)(uint64* result);
    unsigned int (*spawnNewServerConnectionHandler)(int port, uint64* result);
    unsigned int (*destroyServerConnectionHandler)(uint64 serverConnectionHandlerID);
    unsigned int (*getErrorMessage)(unsigned int errorCode, char** error);
    unsigned int (*freeMemory)(void* pointer);
    unsigned int (*logMessage)(const char* logMessage, enum LogLevel severity, const char* channel, uint64 logID);
    // Only the width of the pointer matters for such a slot. The type takes no arguments, so an
    // entry needs its real signature here before anything calls it.
    TS3UnusedFunction getPlaybackDeviceList;
    TS3UnusedFunction getPlaybackModeList;
    TS3UnusedFunction getCaptureDeviceList;
    TS3UnusedFunction getCaptureModeList;
    TS3UnusedFunction getDefaultPlaybackDevice;
    TS3UnusedFunction getDefaultPlayBackMode;
    TS3UnusedFunction getDefaultCaptureDevice;
    TS3UnusedFunction getDefaultCaptureMode;
    TS3UnusedFunction openPlaybackDevice;
    // For sound supplied by the plug-in, the device is registered with registerCustomDevice first,
    // then opened here under its ID; only then does processCustomCaptureData have somewhere to
    // deliver.
    unsigned int (*openCaptureDevice)(uint64 serverConnectionHandlerID, const char* modeID, const char* captureDevice);
    TS3UnusedFunction getCurrentPlaybackDeviceName;
    TS3UnusedFunction getCurrentPlayBackMode;
    TS3UnusedFunction getCurrentCaptureDeviceName;
    TS3UnusedFunction getCurrentCaptureMode;
    TS3UnusedFunction initiateGracefulPlaybackShutdown;
    TS3UnusedFunction closePlaybackDevice;
    TS3UnusedFunction closeCaptureDevice;
    TS3UnusedFunction activateCaptureDevice;
    TS3UnusedFunction playWaveFileHandle;
    TS3UnusedFunction pauseWaveFileHandle;
    TS3UnusedFunction closeWaveFileHandle;
    unsigned int (*playWaveFile)(uint64 serverConnectionHandlerID, const char* path);
    unsigned int (*registerCustomDevice)(const char* deviceID, const char* deviceDisplayName, int capFrequency,
                                         int capChannels, int playFrequency, int playChannels);
    TS3UnusedFunction unregisterCustomDevice;
    // The name is the deviceID given at registration, and the length counts samples, not bytes: 10
    // ms of mono at 48000 Hz are 480 samples in 960 bytes.
    unsigned int (*processCustomCaptureData)(const char* deviceName, const short* buffer, int samples);
    TS3UnusedFunction acquireCustomPlaybackData;
    TS3UnusedFunction getPreProcessorInfoValueFloat;
    TS3UnusedFunction getPreProcessorConfigValue;
    // The value is text even for switches and numbers, so a level is passed as a string such as
    // "-50".
    unsigned int (*setPreProcessorConfigValue)(uint64 serverConnectionHandlerID, const char* ident, const char* value);
    TS3UnusedFunction getEncodeConfigValue;
    TS3UnusedFunction getPlaybackConfigValueAsFloat;
    unsigned int (*setPlaybackConfigValue)(uint64 serverConnectionHandlerID, const char* ident, const char* value);
    unsigned int (*setClientVolumeModifier)(uint64 serverConnectionHandlerID, anyID clientID, float value);
    TS3UnusedFunction startVoiceRecording;
    TS3UnusedFunction stopVoiceRecording;
    TS3UnusedFunction systemset3DListenerAttributes;
    TS3UnusedFunction set3DWaveAttributes;
    TS3UnusedFunction systemset3DSettings;
    TS3UnusedFunction channelset3DAttributes;
    // The default channel is a path, one name per level from the top down. No count is passed; an
    // empty string ends the array.
    unsigned int (*startConnection)(uint64 serverConnectionHandlerID, const char* identity, const char* ip,
                                    unsigned int port, const char* nickname, const char** defaultChannelArray,
                                    const char* defaultChannelPassword, const char* serverPassword);
    unsigned int (*stopConnection)(uint64 serverConnectionHandlerID, const char* quitMessage);
    // The request functions only send. ERROR_ok means the request went out; the server's verdict
    // comes later through a callback, where returnCode tells which request it answers.
    unsigned int (*requestClientMove)(uint64 serverConnectionHandlerID, anyID clientID, uint64 newChannelID,
                                      const char* password, const char* returnCode);
    TS3UnusedFunction requestClientVariables;
    TS3UnusedFunction requestClientKickFromChannel;
    TS3UnusedFunction requestClientKickFromServer;
    TS3UnusedFunction requestChannelDelete;
    TS3UnusedFunction requestChannelMove;
    // The message comes before the target here, while requestClientPoke takes the client first.
    unsigned int (*requestSendPrivateTextMsg)(uint64 serverConnectionHandlerID, const char* message,
                                              anyID targetClientID, const char* returnCode);
    unsigned int (*requestSendChannelTextMsg)(uint64 serverConnectionHandlerID, const char* message,
                                              uint64 targetChannelID, const char* returnCode);
    TS3UnusedFunction requestSendServerTextMsg;
    TS3UnusedFunction requestConnectionInfo;
    TS3UnusedFunction requestClientSetWhisperList;
    // No count is passed, so the array must end with a 0 element: channel 12 alone is {12, 0}.
    // Without it the host reads on past the array.
    unsigned int (*requestChannelSubscribe)(uint64 serverConnectionHandlerID, const uint64* channelIDArray,
                                            const char* returnCode);
    unsigned int (*requestChannelSubscribeAll)(uint64 serverConnectionHandlerID, const char* returnCode);
    unsigned int (*requestChannelUnsubscribe)(uint64 serverConnectionHandlerID, const uint64* channelIDArray,
                                              const char* returnCode);
    unsigned int (*requestChannelUnsubscribeAll)(uint64 serverConnectionHandlerID, const char* returnCode);
    TS3UnusedFunction requestChannelDescription;
    // Ends with 0 like the channel arrays, but its elements are 16-bit anyID: two clients are {4,
    // 5, 0}.
    unsigned int (*requestMuteClients)(uint64 serverConnectionHandlerID, const anyID* clientIDArray,
                                       const char* returnCode);
    unsigned int (*requestUnmuteClients)(uint64 serverConnectionHandlerID, const anyID* clientIDArray,
                                         const char* returnCode);
    unsigned int (*requestClientPoke)(uint64 serverConnectionHandlerID, anyID clientID, const char* message,
                                      const char* returnCode);
    TS3UnusedFunction requestClientIDs;
    TS3UnusedFunction clientChatClosed;
    TS3UnusedFunction clientChatComposing;
    TS3UnusedFunction requestServerTemporaryPasswordAdd;
    TS3UnusedFunction requestServerTemporaryPasswordDel;
    TS3UnusedFunction requestServerTemporaryPasswordList;
    // Gives the own client's ID on this connection. IDs belong to one server connection, so it has
    // to be asked for per handler.
    unsigned int (*getClientID)(uint64 serverConnectionHandlerID, anyID* result);
    unsigned int (*getClientSelfVariableAsInt)(uint64 serverConnectionHandlerID, size_t flag, int* result);
    unsigned int (*getClientSelfVariableAsString)(uint64 serverConnectionHandlerID, size_t flag, char** result);
    // Changes to the own client are only collected here and by the string variant;
    // flushClientSelfUpdates sends them. Several properties can so go out in one update, and
    // without the flush the server learns of none.
    unsigned int (*setClientSelfVariableAsInt)(uint64 serverConnectionHandlerID, size_t flag, int value);
    unsigned int (*setClientSelfVariableAsString)(uint64 serverConnectionHandlerID, size_t flag, const char* value);
    unsigned int (*flushClientSelfUpdates)(uint64 serverConnectionHandlerID, const char* returnCode);
    unsigned int (*getClientVariableAsInt)(uint64 serverConnectionHandlerID, anyID clientID, size_t flag,
                                           int* result);
    TS3UnusedFunction getClientVariableAsUInt64;
    unsigned int (*getClientVariableAsString)(uint64 serverConnectionHandlerID, anyID clientID, size_t flag,
                                              char** result);
    TS3UnusedFunction getClientList;
    unsigned int (*getChannelOfClient)(uint64 serverConnectionHandlerID, anyID clientID, uint64* result);
    TS3UnusedFunction getChannelVariableAsInt;
    TS3UnusedFunction getChannelVariableAsUInt64;
    unsigned int (*getChannelVariableAsString)(uint64 serverConnectionHandlerID, uint64 channelID, size_t flag,
                                               char** result);
    TS3UnusedFunction getChannelIDFromChannelNames;
    TS3UnusedFunction setChannelVariableAsInt;
    TS3UnusedFunction setChannelVariableAsUInt64;
    TS3UnusedFunction setChannelVariableAsString;
    TS3UnusedFunction flushChannelUpdates;
    TS3UnusedFunction flushChannelCreation;
    // The array ends with a 0 element, the only sign of its length, and is released with
    // freeMemory.
    unsigned int (*getChannelList)(uint64 serverConnectionHandlerID, uint64** result);
    unsigned int (*getChannelClientList)(uint64 serverConnectionHandlerID, uint64 channelID, anyID** result);
    // Delivers 0 for a channel at the top level, which is where a walk up the tree has to stop.
    unsigned int (*getParentChannelOfChannel)(uint64 serverConnectionHandlerID, uint64 channelID, uint64* result);
    unsigned int (*getServerConnectionHandlerList)(uint64** result);
    TS3UnusedFunction getServerVariableAsInt;
    TS3UnusedFunction getServerVariableAsUInt64;
    unsigned int (*getServerVariableAsString)(uint64 serverConnectionHandlerID, size_t flag, char** result);
    unsigned int (*requestServerVariables)(uint64 serverConnectionHandlerID);
    // The result is a plain int holding a ConnectStatus value.
    unsigned int (*getConnectionStatus)(uint64 serverConnectionHandlerID, int* result);
    TS3UnusedFunction getConnectionVariableAsUInt64;
    TS3UnusedFunction getConnectionVariableAsDouble;
    TS3UnusedFunction getConnectionVariableAsString;
    TS3UnusedFunction cleanUpConnectionInfo;
    // The database ID is not in the return value; it arrives later in a callback.
    unsigned int (*requestClientDBIDfromUID)(uint64 serverConnectionHandlerID, const char* clientUniqueIdentifier,
                                             const char* returnCode);
    TS3UnusedFunction requestClientNamefromUID;
    TS3UnusedFunction requestClientNamefromDBID;
    unsigned int (*requestClientEditDescription)(uint64 serverConnectionHandlerID, anyID clientID,
                                                 const char* clientDescription, const char* returnCode);
    TS3UnusedFunction requestClientSetIsTalker;
    TS3UnusedFunction requestIsTalker;
    TS3UnusedFunction requestSendClientQueryCommand;
    TS3UnusedFunction getTransferFileName;
    TS3UnusedFunction getTransferFilePath;
    TS3UnusedFunction getTransferFileSize;
    TS3UnusedFunction getTransferFileSizeDone;
    TS3UnusedFunction isTransferSender;
    TS3UnusedFunction getTransferStatus;
    TS3UnusedFunction getCurrentTransferSpeed;
    TS3UnusedFunction getAverageTransferSpeed;
    TS3UnusedFunction getTransferRunTime;
    TS3UnusedFunction sendFile;
    TS3UnusedFunction requestFile;
    TS3UnusedFunction haltTransfer;
    TS3UnusedFunction requestFileList;
    TS3UnusedFunction requestFileInfo;
    TS3UnusedFunction requestDeleteFile;
    TS3UnusedFunction requestCreateDirectory;
    TS3UnusedFunction requestRenameFile;
    TS3UnusedFunction requestMessageAdd;
    TS3UnusedFunction requestMessageDel;
    TS3UnusedFunction requestMessageGet;
    TS3UnusedFunction requestMessageList;
    TS3UnusedFunction requestMessageUpdateFlag;
    TS3UnusedFunction verifyServerPassword;
    TS3UnusedFunction verifyChannelPassword;
    TS3UnusedFunction banclient;
    TS3UnusedFunction banadd;
    TS3UnusedFunction banclientdbid;
    TS3UnusedFunction bandel;
    TS3UnusedFunction bandelall;
    TS3UnusedFunction requestBanList;
    TS3UnusedFunction requestComplainAdd;
    TS3UnusedFunction requestComplainDel;
    TS3UnusedFunction requestComplainDelAll;
    TS3UnusedFunction requestComplainList;
    TS3UnusedFunction requestServerGroupList;
    TS3UnusedFunction requestServerGroupAdd;
    TS3UnusedFunction requestServerGroupDel;
    TS3UnusedFunction requestServerGroupAddClient;
    TS3UnusedFunction requestServerGroupDelClient;
    TS3UnusedFunction requestServerGroupsByClientID;
    TS3UnusedFunction requestServerGroupAddPerm;
    TS3UnusedFunction requestServerGroupDelPerm;
    TS3UnusedFunction requestServerGroupPermList;
    TS3UnusedFunction requestServerGroupClientList;
    TS3UnusedFunction requestChannelGroupList;
    TS3UnusedFunction requestChannelGroupAdd;
    TS3UnusedFunction requestChannelGroupDel;
    TS3UnusedFunction requestChannelGroupAddPerm;
    TS3UnusedFunction requestChannelGroupDelPerm;
    TS3UnusedFunction requestChannelGroupPermList;
    TS3UnusedFunction requestSetClientChannelGroup;
    TS3UnusedFunction requestChannelAddPerm;
    TS3UnusedFunction requestChannelDelPerm;
    unsigned int (*requestChannelPermList)(uint64 serverConnectionHandlerID, uint64 channelID,
                                           const char* returnCode);
    TS3UnusedFunction requestClientAddPerm;
    TS3UnusedFunction requestClientDelPerm;
    // Needs the permanent database ID, not the ID of a connected client. An anyID widens to uint64
    // without a warning, so passing one compiles and asks about a different client.
    unsigned int (*requestClientPermList)(uint64 serverConnectionHandlerID, uint64 clientDatabaseID,
                                          const char* returnCode);
    TS3UnusedFunction requestChannelClientAddPerm;
    TS3UnusedFunction requestChannelClientDelPerm;
    TS3UnusedFunction requestChannelClientPermList;
    TS3UnusedFunction privilegeKeyUse;
    TS3UnusedFunction requestPermissionList;
    TS3UnusedFunction requestPermissionOverview;
    TS3UnusedFunction clientPropertyStringToFlag;
    TS3UnusedFunction channelPropertyStringToFlag;
    TS3UnusedFunction serverPropertyStringToFlag;
    // Writes into the caller's buffer, so there is nothing to release, and it returns no error
    // code.
    void (*getAppPath)(char* path, size_t maxLen);
    TS3UnusedFunction getResourcesPath;
    TS3UnusedFunction getConfigPath;
    TS3UnusedFunction getPluginPath;
    TS3UnusedFunction getCurrentServerConnectionHandlerID;
    TS3UnusedFunction printMessage;
    void (*printMessageToCurrentTab)(const char* message);
    TS3UnusedFunction urlsToBB;
    // Returns nothing, so a failure can only show through the returnCode. The targetIDs array ends
    // with 0.
    void (*sendPluginCommand)(uint64 serverConnectionHandlerID, const char* pluginID, const char* command,
                              int targetMode, const anyID* targetIDs, const char* returnCode);
    TS3UnusedFunction getDirectories;
    // One maxLen covers both host and password, so each buffer must have at least that many bytes.
    // The same holds for path and password in getChannelConnectInfo.
    unsigned int (*getServerConnectInfo)(uint64 scHandlerID, char* host, unsigned short* port, char* password,
                                         size_t maxLen);
    unsigned int (*getChannelConnectInfo)(uint64 scHandlerID, uint64 channelID, char* path, char* password,
                                          size_t maxLen);
    // Fills the code that a later request passes as returnCode, so it has to run before that
    // request.
    void (*createReturnCode)(const char* pluginID, char* returnCode, size_t maxLen);
    TS3UnusedFunction requestInfoUpdate;
    TS3UnusedFunction getServerVersion;
    TS3UnusedFunction isWhispering;
    TS3UnusedFunction isReceivingWhisper;
    unsigned int (*getAvatar)(uint64 scHandlerID, anyID clientID, char* result, size_t maxLen);
    // The menuID is the id the plug-in gave the entry in its PluginMenuItem.
    void (*setPluginMenuEnabled)(const char* pluginID, int menuID, int enabled);
    TS3UnusedFunction showHotkeySetup;
    TS3UnusedFunction requestHotkeyInputDialog;
    TS3UnusedFunction getHotkeyFromKeyword;
    unsigned int (*getClientDisplayName)(uint64 scHandlerID, anyID clientID, char* result, size_t maxLen);
    unsigned int (*getBookmarkList)(struct PluginBookmarkList** list);
    // Delivers an array of names and, through defaultProfileIdx, the position of the default one
    // in it.
    unsigned int (*getProfileList)(enum PluginGuiProfile profile, int* defaultProfileIdx, char*** result);
    // Thirteen const char* arguments follow each other here, so two of them swapped still compile.
    // Check every call against this order; the new handler comes back through scHandlerID.
    unsigned int (*guiConnect)(enum PluginConnectTab connectTab, const char* serverLabel, const char* serverAddress,
                               const char* serverPassword, const char* nickname, const char* channel,
                               const char* channelPassword, const char* captureProfile,
                               const char* playbackProfile, const char* hotkeyProfile, const char* soundProfile,
                               const char* userIdentity, const char* oneTimeKey, const char* phoneticName,
                               uint64* scHandlerID);
    // Takes the uuid of a bookmark item, which folders don't have.
    unsigned int (*guiConnectBookmark)(enum PluginConnectTab connectTab, const char* bookmarkuuid,
                                       uint64* scHandlerID);
    TS3UnusedFunction createBookmark;
    TS3UnusedFunction getPermissionIDByName;
    TS3UnusedFunction getClientNeededPermission;
#if TS3_PLUGIN_API_VERSION >= 23
    // Entry 209 counted from 0, directly behind the table of API 21.
    TS3UnusedFunction notifyKeyEvent;
#endif
#if TS3_PLUGIN_API_VERSION >= 24
    // Of the API versions the build accepts, only 26 reaches this block, which fills entries 210
    // to 225.
    TS3UnusedFunction startRecording;
    TS3UnusedFunction stopRecording;
    TS3UnusedFunction requestClientsMove;
    TS3UnusedFunction requestClientsKickFromChannel;
    TS3UnusedFunction requestClientsKickFromServer;
    TS3UnusedFunction requestMuteClientsTemporary;
    TS3UnusedFunction requestUnmuteClientsTemporary;
    TS3UnusedFunction getPermissionNameByID;
    TS3UnusedFunction clientPropertyFlagToString;
    TS3UnusedFunction channelPropertyFlagToString;
    TS3UnusedFunction serverPropertyFlagToString;
    TS3UnusedFunction setServerVariableAsInt;
    TS3UnusedFunction setServerVariableAsUInt64;
    TS3UnusedFunction setServerVariableAsDouble;
    TS3UnusedFunction setServerVariableAsString;
    TS3UnusedFunction flushServerUpdates;
#endif
#if TS3_PLUGIN_API_VERSION >= 26
    // The last four entries, 226 to 229, bring the table to its 230.
    TS3UnusedFunction getServerGroupIDByName;
    TS3UnusedFunction getServerGroupNameByID;
    TS3UnusedFunction getChannelGroupIDByName;
    TS3UnusedFunction getChannelGroupNameByID;
#endif
};

}  // extern "C"
