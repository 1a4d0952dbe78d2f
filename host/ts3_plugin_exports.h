// The entry points a plug-in of API version 21 exports, with C linkage. The
// plug-in defines them; the host simulator looks them up by these names.
#pragma once

#include "ts3_host_api.h"

#if defined(_WIN32)
// On Windows a DLL keeps its functions private unless they are exported. With this attribute on
// the declaration, the name enters the export table, where a lookup by name can find it. Combined
// with C linkage the name stays undecorated on x64.
#define TS3_PLUGIN_EXPORT __declspec(dllexport)
#else
// With GCC and Clang, symbols are visible by default, but a build that uses -fvisibility=hidden
// would drop these from the dynamic symbol table. The explicit default visibility keeps them
// there, so a lookup by name works whichever flag the plug-in is built with.
#define TS3_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Identity, lifecycle, configuration
TS3_PLUGIN_EXPORT const char* ts3plugin_name();
// The returned pointer must outlive the call, so return a string literal or static buffer. The
// c_str() of a local string would dangle as soon as the function returns. The same holds for the
// other functions here that return const char*.
TS3_PLUGIN_EXPORT const char* ts3plugin_version();
// The number must equal the API version the loader expects, 21 for this set of signatures. C
// linkage carries no parameter types, so this check stands in for the type checking a linker would
// otherwise do by mangled name.
TS3_PLUGIN_EXPORT int ts3plugin_apiVersion();
TS3_PLUGIN_EXPORT const char* ts3plugin_author();
TS3_PLUGIN_EXPORT const char* ts3plugin_description();
// The table arrives by value and the parameter dies on return, so copy the whole struct into
// static storage and do not keep its address. In the plug-in API this call comes before
// ts3plugin_init, which may therefore already use the table. Passing by value also means that both
// sides must be built with the same struct layout.
TS3_PLUGIN_EXPORT void ts3plugin_setFunctionPointers(const struct TS3Functions funcs);
// By the API's convention 0 means success and 1 means failure, the reverse of a boolean. After a
// failure the plug-in is unloaded, so release anything acquired before returning 1.
TS3_PLUGIN_EXPORT int ts3plugin_init();
// Last chance to stop threads and release resources. Once the library is unloaded its code is
// unmapped, and a thread or callback still running in it would crash.
TS3_PLUGIN_EXPORT void ts3plugin_shutdown();
// The API defines three answers: 0 for no configuration, 1 for ts3plugin_configure run in a new
// thread, and 2 for ts3plugin_configure run in the Qt GUI thread. Choose 2 if the dialog uses Qt
// widgets, since these may be touched only from the GUI thread.
TS3_PLUGIN_EXPORT int ts3plugin_offersConfigure();
// Matters only when ts3plugin_offersConfigure reports a configuration. Both pointers are untyped
// so that this header needs no Qt types; qParentWidget has to be cast to QWidget* before it can
// serve as a dialog's parent.
TS3_PLUGIN_EXPORT void ts3plugin_configure(void* handle, void* qParentWidget);
// Copy the string if it is needed later, because the pointer is only lent for the call. The ID is
// what the plug-in passes back to API functions that must know which plug-in is calling, such as
// those for sending plug-in commands.
TS3_PLUGIN_EXPORT void ts3plugin_registerPluginID(const char* id);
// Tells which server tab is now current. Events for other connections continue to arrive, so code
// that acts on the current tab has to compare their serverConnectionHandlerID with the one last
// received here.
TS3_PLUGIN_EXPORT void ts3plugin_currentServerConnectionChanged(uint64 serverConnectionHandlerID);
// Counterpart to the allocations made in ts3plugin_infoData, ts3plugin_initMenus and
// ts3plugin_initHotkeys. Memory must return to the heap it came from, and plug-in and host may use
// different C runtimes, so the host hands the pointers back here. Free with the function that
// matches the allocation: free for malloc, not delete.
TS3_PLUGIN_EXPORT void ts3plugin_freeMemory(void* data);
// Returns 1 to ask for loading at start-up without the user enabling the plug-in, and 0 to leave
// that choice to the user.
TS3_PLUGIN_EXPORT int ts3plugin_requestAutoload();

// Slash command, info panel, menus and hotkeys
TS3_PLUGIN_EXPORT const char* ts3plugin_commandKeyword();
// The command holds the text after the keyword from ts3plugin_commandKeyword, without the keyword
// itself. Return 0 if it was handled and 1 if not; as with ts3plugin_init, zero is the good
// result.
TS3_PLUGIN_EXPORT int ts3plugin_processCommand(uint64 serverConnectionHandlerID, const char* command);
TS3_PLUGIN_EXPORT const char* ts3plugin_infoTitle();
// The meaning of id depends on type: it is a channel ID for a channel and a client ID for a
// client. Store a heap-allocated string in *data, which is later released through
// ts3plugin_freeMemory, or set *data to null to show nothing. A literal or a stack buffer must not
// be stored, since it would then be freed.
TS3_PLUGIN_EXPORT void ts3plugin_infoData(uint64 serverConnectionHandlerID, uint64 id, enum PluginItemType type,
                                          char** data);
// The three-level pointer is an output: *menuItems receives an array of pointers to items. The
// array ends with a null pointer because no count is returned, so two items need three slots. The
// array, its items and the icon string are allocated separately and released through
// ts3plugin_freeMemory, so they must not share one block.
TS3_PLUGIN_EXPORT void ts3plugin_initMenus(struct PluginMenuItem*** menuItems, char** menuIcon);
// Follows the same scheme as ts3plugin_initMenus: a null-terminated array of separately allocated
// entries, released through ts3plugin_freeMemory. The keyword put into an entry is the one that
// ts3plugin_onHotkeyEvent later receives, so it must be unique within the plug-in.
TS3_PLUGIN_EXPORT void ts3plugin_initHotkeys(struct PluginHotkey*** hotkeys);

// Event callbacks
TS3_PLUGIN_EXPORT void ts3plugin_onConnectStatusChangeEvent(uint64 serverConnectionHandlerID, int newStatus,
                                                            unsigned int errorNumber);
TS3_PLUGIN_EXPORT void ts3plugin_onNewChannelEvent(uint64 serverConnectionHandlerID, uint64 channelID,
                                                   uint64 channelParentID);
TS3_PLUGIN_EXPORT void ts3plugin_onNewChannelCreatedEvent(uint64 serverConnectionHandlerID, uint64 channelID,
                                                          uint64 channelParentID, anyID invokerID,
                                                          const char* invokerName, const char* invokerUniqueIdentifier);
TS3_PLUGIN_EXPORT void ts3plugin_onDelChannelEvent(uint64 serverConnectionHandlerID, uint64 channelID, anyID invokerID,
                                                   const char* invokerName, const char* invokerUniqueIdentifier);
TS3_PLUGIN_EXPORT void ts3plugin_onChannelMoveEvent(uint64 serverConnectionHandlerID, uint64 channelID,
                                                    uint64 newChannelParentID, anyID invokerID, const char* invokerName,
                                                    const char* invokerUniqueIdentifier);
TS3_PLUGIN_EXPORT void ts3plugin_onUpdateChannelEvent(uint64 serverConnectionHandlerID, uint64 channelID);
TS3_PLUGIN_EXPORT void ts3plugin_onUpdateChannelEditedEvent(uint64 serverConnectionHandlerID, uint64 channelID,
                                                            anyID invokerID, const char* invokerName,
                                                            const char* invokerUniqueIdentifier);
TS3_PLUGIN_EXPORT void ts3plugin_onUpdateClientEvent(uint64 serverConnectionHandlerID, anyID clientID, anyID invokerID,
                                                     const char* invokerName, const char* invokerUniqueIdentifier);
TS3_PLUGIN_EXPORT void ts3plugin_onClientMoveEvent(uint64 serverConnectionHandlerID, anyID clientID,
                                                   uint64 oldChannelID, uint64 newChannelID, int visibility,
                                                   const char* moveMessage);
TS3_PLUGIN_EXPORT void ts3plugin_onClientMoveSubscriptionEvent(uint64 serverConnectionHandlerID, anyID clientID,
                                                               uint64 oldChannelID, uint64 newChannelID,
                                                               int visibility);
TS3_PLUGIN_EXPORT void ts3plugin_onClientMoveTimeoutEvent(uint64 serverConnectionHandlerID, anyID clientID,
                                                          uint64 oldChannelID, uint64 newChannelID, int visibility,
                                                          const char* timeoutMessage);
TS3_PLUGIN_EXPORT void ts3plugin_onClientMoveMovedEvent(uint64 serverConnectionHandlerID, anyID clientID,
                                                        uint64 oldChannelID, uint64 newChannelID, int visibility,
                                                        anyID moverID, const char* moverName,
                                                        const char* moverUniqueIdentifier, const char* moveMessage);
TS3_PLUGIN_EXPORT void ts3plugin_onClientKickFromChannelEvent(uint64 serverConnectionHandlerID, anyID clientID,
                                                              uint64 oldChannelID, uint64 newChannelID, int visibility,
                                                              anyID kickerID, const char* kickerName,
                                                              const char* kickerUniqueIdentifier,
                                                              const char* kickMessage);
TS3_PLUGIN_EXPORT void ts3plugin_onClientKickFromServerEvent(uint64 serverConnectionHandlerID, anyID clientID,
                                                             uint64 oldChannelID, uint64 newChannelID, int visibility,
                                                             anyID kickerID, const char* kickerName,
                                                             const char* kickerUniqueIdentifier,
                                                             const char* kickMessage);
TS3_PLUGIN_EXPORT void ts3plugin_onClientIDsEvent(uint64 serverConnectionHandlerID, const char* uniqueClientIdentifier,
                                                  anyID clientID, const char* clientName);
TS3_PLUGIN_EXPORT void ts3plugin_onClientIDsFinishedEvent(uint64 serverConnectionHandlerID);
TS3_PLUGIN_EXPORT void ts3plugin_onServerEditedEvent(uint64 serverConnectionHandlerID, anyID editerID,
                                                     const char* editerName, const char* editerUniqueIdentifier);
TS3_PLUGIN_EXPORT void ts3plugin_onServerUpdatedEvent(uint64 serverConnectionHandlerID);
TS3_PLUGIN_EXPORT int ts3plugin_onServerErrorEvent(uint64 serverConnectionHandlerID, const char* errorMessage,
                                                   unsigned int error, const char* returnCode,
                                                   const char* extraMessage);
TS3_PLUGIN_EXPORT void ts3plugin_onServerStopEvent(uint64 serverConnectionHandlerID, const char* shutdownMessage);
TS3_PLUGIN_EXPORT int ts3plugin_onTextMessageEvent(uint64 serverConnectionHandlerID, anyID targetMode, anyID toID,
                                                   anyID fromID, const char* fromName, const char* fromUniqueIdentifier,
                                                   const char* message, int ffIgnored);
TS3_PLUGIN_EXPORT void ts3plugin_onTalkStatusChangeEvent(uint64 serverConnectionHandlerID, int status,
                                                         int isReceivedWhisper, anyID clientID);
TS3_PLUGIN_EXPORT void ts3plugin_onConnectionInfoEvent(uint64 serverConnectionHandlerID, anyID clientID);
TS3_PLUGIN_EXPORT void ts3plugin_onServerConnectionInfoEvent(uint64 serverConnectionHandlerID);
TS3_PLUGIN_EXPORT void ts3plugin_onChannelSubscribeEvent(uint64 serverConnectionHandlerID, uint64 channelID);
TS3_PLUGIN_EXPORT void ts3plugin_onChannelSubscribeFinishedEvent(uint64 serverConnectionHandlerID);
TS3_PLUGIN_EXPORT void ts3plugin_onChannelUnsubscribeEvent(uint64 serverConnectionHandlerID, uint64 channelID);
TS3_PLUGIN_EXPORT void ts3plugin_onChannelUnsubscribeFinishedEvent(uint64 serverConnectionHandlerID);
TS3_PLUGIN_EXPORT void ts3plugin_onChannelDescriptionUpdateEvent(uint64 serverConnectionHandlerID, uint64 channelID);
TS3_PLUGIN_EXPORT void ts3plugin_onChannelPasswordChangedEvent(uint64 serverConnectionHandlerID, uint64 channelID);
TS3_PLUGIN_EXPORT void ts3plugin_onPlaybackShutdownCompleteEvent(uint64 serverConnectionHandlerID);
TS3_PLUGIN_EXPORT void ts3plugin_onSoundDeviceListChangedEvent(const char* modeID, int playOrCap);
TS3_PLUGIN_EXPORT void ts3plugin_onEditPlaybackVoiceDataEvent(uint64 serverConnectionHandlerID, anyID clientID,
                                                              short* samples, int sampleCount, int channels);
TS3_PLUGIN_EXPORT void ts3plugin_onEditPostProcessVoiceDataEvent(uint64 serverConnectionHandlerID, anyID clientID,
                                                                 short* samples, int sampleCount, int channels,
                                                                 const unsigned int* channelSpeakerArray,
                                                                 unsigned int* channelFillMask);
TS3_PLUGIN_EXPORT void ts3plugin_onEditMixedPlaybackVoiceDataEvent(uint64 serverConnectionHandlerID, short* samples,
                                                                   int sampleCount, int channels,
                                                                   const unsigned int* channelSpeakerArray,
                                                                   unsigned int* channelFillMask);
TS3_PLUGIN_EXPORT void ts3plugin_onEditCapturedVoiceDataEvent(uint64 serverConnectionHandlerID, short* samples,
                                                              int sampleCount, int channels, int* edited);
TS3_PLUGIN_EXPORT void ts3plugin_onCustom3dRolloffCalculationClientEvent(uint64 serverConnectionHandlerID,
                                                                         anyID clientID, float distance, float* volume);
TS3_PLUGIN_EXPORT void ts3plugin_onCustom3dRolloffCalculationWaveEvent(uint64 serverConnectionHandlerID,
                                                                       uint64 waveHandle, float distance,
                                                                       float* volume);
TS3_PLUGIN_EXPORT void ts3plugin_onUserLoggingMessageEvent(const char* logMessage, int logLevel, const char* logChannel,
                                                           uint64 logID, const char* logTime,
                                                           const char* completeLogString);
TS3_PLUGIN_EXPORT void ts3plugin_onClientBanFromServerEvent(uint64 serverConnectionHandlerID, anyID clientID,
                                                            uint64 oldChannelID, uint64 newChannelID, int visibility,
                                                            anyID kickerID, const char* kickerName,
                                                            const char* kickerUniqueIdentifier, uint64 time,
                                                            const char* kickMessage);
TS3_PLUGIN_EXPORT int ts3plugin_onClientPokeEvent(uint64 serverConnectionHandlerID, anyID fromClientID,
                                                  const char* pokerName, const char* pokerUniqueIdentity,
                                                  const char* message, int ffIgnored);
TS3_PLUGIN_EXPORT void ts3plugin_onClientSelfVariableUpdateEvent(uint64 serverConnectionHandlerID, int flag,
                                                                 const char* oldValue, const char* newValue);
TS3_PLUGIN_EXPORT void ts3plugin_onFileListEvent(uint64 serverConnectionHandlerID, uint64 channelID, const char* path,
                                                 const char* name, uint64 size, uint64 datetime, int type,
                                                 uint64 incompletesize, const char* returnCode);
TS3_PLUGIN_EXPORT void ts3plugin_onFileListFinishedEvent(uint64 serverConnectionHandlerID, uint64 channelID,
                                                         const char* path);
TS3_PLUGIN_EXPORT void ts3plugin_onFileInfoEvent(uint64 serverConnectionHandlerID, uint64 channelID, const char* name,
                                                 uint64 size, uint64 datetime);
TS3_PLUGIN_EXPORT void ts3plugin_onServerGroupListEvent(uint64 serverConnectionHandlerID, uint64 serverGroupID,
                                                        const char* name, int type, int iconID, int saveDB);
TS3_PLUGIN_EXPORT void ts3plugin_onServerGroupListFinishedEvent(uint64 serverConnectionHandlerID);
TS3_PLUGIN_EXPORT void ts3plugin_onServerGroupByClientIDEvent(uint64 serverConnectionHandlerID, const char* name,
                                                              uint64 serverGroupList, uint64 clientDatabaseID);
TS3_PLUGIN_EXPORT void ts3plugin_onServerGroupPermListEvent(uint64 serverConnectionHandlerID, uint64 serverGroupID,
                                                            unsigned int permissionID, int permissionValue,
                                                            int permissionNegated, int permissionSkip);
TS3_PLUGIN_EXPORT void ts3plugin_onServerGroupPermListFinishedEvent(uint64 serverConnectionHandlerID,
                                                                    uint64 serverGroupID);
TS3_PLUGIN_EXPORT void ts3plugin_onServerGroupClientListEvent(uint64 serverConnectionHandlerID, uint64 serverGroupID,
                                                              uint64 clientDatabaseID, const char* clientNameIdentifier,
                                                              const char* clientUniqueID);
TS3_PLUGIN_EXPORT void ts3plugin_onChannelGroupListEvent(uint64 serverConnectionHandlerID, uint64 channelGroupID,
                                                         const char* name, int type, int iconID, int saveDB);
TS3_PLUGIN_EXPORT void ts3plugin_onChannelGroupListFinishedEvent(uint64 serverConnectionHandlerID);
TS3_PLUGIN_EXPORT void ts3plugin_onChannelGroupPermListEvent(uint64 serverConnectionHandlerID, uint64 channelGroupID,
                                                             unsigned int permissionID, int permissionValue,
                                                             int permissionNegated, int permissionSkip);
TS3_PLUGIN_EXPORT void ts3plugin_onChannelGroupPermListFinishedEvent(uint64 serverConnectionHandlerID,
                                                                     uint64 channelGroupID);
TS3_PLUGIN_EXPORT void ts3plugin_onChannelPermListEvent(uint64 serverConnectionHandlerID, uint64 channelID,
                                                        unsigned int permissionID, int permissionValue,
                                                        int permissionNegated, int permissionSkip);
TS3_PLUGIN_EXPORT void ts3plugin_onChannelPermListFinishedEvent(uint64 serverConnectionHandlerID, uint64 channelID);
TS3_PLUGIN_EXPORT void ts3plugin_onClientPermListEvent(uint64 serverConnectionHandlerID, uint64 clientDatabaseID,
                                                       unsigned int permissionID, int permissionValue,
                                                       int permissionNegated, int permissionSkip);
TS3_PLUGIN_EXPORT void ts3plugin_onClientPermListFinishedEvent(uint64 serverConnectionHandlerID,
                                                               uint64 clientDatabaseID);
TS3_PLUGIN_EXPORT void ts3plugin_onChannelClientPermListEvent(uint64 serverConnectionHandlerID, uint64 channelID,
                                                              uint64 clientDatabaseID, unsigned int permissionID,
                                                              int permissionValue, int permissionNegated,
                                                              int permissionSkip);
TS3_PLUGIN_EXPORT void ts3plugin_onChannelClientPermListFinishedEvent(uint64 serverConnectionHandlerID,
                                                                      uint64 channelID, uint64 clientDatabaseID);
TS3_PLUGIN_EXPORT void ts3plugin_onClientChannelGroupChangedEvent(uint64 serverConnectionHandlerID,
                                                                  uint64 channelGroupID, uint64 channelID,
                                                                  anyID clientID, anyID invokerClientID,
                                                                  const char* invokerName,
                                                                  const char* invokerUniqueIdentity);
TS3_PLUGIN_EXPORT int ts3plugin_onServerPermissionErrorEvent(uint64 serverConnectionHandlerID, const char* errorMessage,
                                                             unsigned int error, const char* returnCode,
                                                             unsigned int failedPermissionID);
TS3_PLUGIN_EXPORT void ts3plugin_onPermissionListGroupEndIDEvent(uint64 serverConnectionHandlerID,
                                                                 unsigned int groupEndID);
TS3_PLUGIN_EXPORT void ts3plugin_onPermissionListEvent(uint64 serverConnectionHandlerID, unsigned int permissionID,
                                                       const char* permissionName, const char* permissionDescription);
TS3_PLUGIN_EXPORT void ts3plugin_onPermissionListFinishedEvent(uint64 serverConnectionHandlerID);
TS3_PLUGIN_EXPORT void ts3plugin_onPermissionOverviewEvent(uint64 serverConnectionHandlerID, uint64 clientDatabaseID,
                                                           uint64 channelID, int overviewType, uint64 overviewID1,
                                                           uint64 overviewID2, unsigned int permissionID,
                                                           int permissionValue, int permissionNegated,
                                                           int permissionSkip);
TS3_PLUGIN_EXPORT void ts3plugin_onPermissionOverviewFinishedEvent(uint64 serverConnectionHandlerID);
TS3_PLUGIN_EXPORT void ts3plugin_onServerGroupClientAddedEvent(uint64 serverConnectionHandlerID, anyID clientID,
                                                               const char* clientName, const char* clientUniqueIdentity,
                                                               uint64 serverGroupID, anyID invokerClientID,
                                                               const char* invokerName,
                                                               const char* invokerUniqueIdentity);
TS3_PLUGIN_EXPORT void ts3plugin_onServerGroupClientDeletedEvent(uint64 serverConnectionHandlerID, anyID clientID,
                                                                 const char* clientName,
                                                                 const char* clientUniqueIdentity, uint64 serverGroupID,
                                                                 anyID invokerClientID, const char* invokerName,
                                                                 const char* invokerUniqueIdentity);
TS3_PLUGIN_EXPORT void ts3plugin_onClientNeededPermissionsEvent(uint64 serverConnectionHandlerID,
                                                                unsigned int permissionID, int permissionValue);
TS3_PLUGIN_EXPORT void ts3plugin_onClientNeededPermissionsFinishedEvent(uint64 serverConnectionHandlerID);
TS3_PLUGIN_EXPORT void ts3plugin_onFileTransferStatusEvent(anyID transferID, unsigned int status,
                                                           const char* statusMessage, uint64 remotefileSize,
                                                           uint64 serverConnectionHandlerID);
TS3_PLUGIN_EXPORT void ts3plugin_onClientChatClosedEvent(uint64 serverConnectionHandlerID, anyID clientID,
                                                         const char* clientUniqueIdentity);
TS3_PLUGIN_EXPORT void ts3plugin_onClientChatComposingEvent(uint64 serverConnectionHandlerID, anyID clientID,
                                                            const char* clientUniqueIdentity);
TS3_PLUGIN_EXPORT void ts3plugin_onServerLogEvent(uint64 serverConnectionHandlerID, const char* logMsg);
TS3_PLUGIN_EXPORT void ts3plugin_onServerLogFinishedEvent(uint64 serverConnectionHandlerID, uint64 lastPos,
                                                          uint64 fileSize);
TS3_PLUGIN_EXPORT void ts3plugin_onMessageListEvent(uint64 serverConnectionHandlerID, uint64 messageID,
                                                    const char* fromClientUniqueIdentity, const char* subject,
                                                    uint64 timestamp, int flagRead);
TS3_PLUGIN_EXPORT void ts3plugin_onMessageGetEvent(uint64 serverConnectionHandlerID, uint64 messageID,
                                                   const char* fromClientUniqueIdentity, const char* subject,
                                                   const char* message, uint64 timestamp);
TS3_PLUGIN_EXPORT void ts3plugin_onClientDBIDfromUIDEvent(uint64 serverConnectionHandlerID,
                                                          const char* uniqueClientIdentifier, uint64 clientDatabaseID);
TS3_PLUGIN_EXPORT void ts3plugin_onClientNamefromUIDEvent(uint64 serverConnectionHandlerID,
                                                          const char* uniqueClientIdentifier, uint64 clientDatabaseID,
                                                          const char* clientNickName);
TS3_PLUGIN_EXPORT void ts3plugin_onClientNamefromDBIDEvent(uint64 serverConnectionHandlerID,
                                                           const char* uniqueClientIdentifier, uint64 clientDatabaseID,
                                                           const char* clientNickName);
TS3_PLUGIN_EXPORT void ts3plugin_onComplainListEvent(uint64 serverConnectionHandlerID, uint64 targetClientDatabaseID,
                                                     const char* targetClientNickName, uint64 fromClientDatabaseID,
                                                     const char* fromClientNickName, const char* complainReason,
                                                     uint64 timestamp);
TS3_PLUGIN_EXPORT void ts3plugin_onBanListEvent(uint64 serverConnectionHandlerID, uint64 banid, const char* ip,
                                                const char* name, const char* uid, const char* mytsid,
                                                uint64 creationTime, uint64 durationTime, const char* invokerName,
                                                uint64 invokercldbid, const char* invokeruid, const char* reason,
                                                int numberOfEnforcements, const char* lastNickName);
TS3_PLUGIN_EXPORT void ts3plugin_onClientServerQueryLoginPasswordEvent(uint64 serverConnectionHandlerID,
                                                                       const char* loginPassword);
TS3_PLUGIN_EXPORT void ts3plugin_onPluginCommandEvent(uint64 serverConnectionHandlerID, const char* pluginName,
                                                      const char* pluginCommand, anyID invokerClientID,
                                                      const char* invokerName, const char* invokerUniqueIdentity);
TS3_PLUGIN_EXPORT void ts3plugin_onIncomingClientQueryEvent(uint64 serverConnectionHandlerID, const char* commandText);
TS3_PLUGIN_EXPORT void ts3plugin_onServerTemporaryPasswordListEvent(uint64 serverConnectionHandlerID,
                                                                    const char* clientNickname,
                                                                    const char* uniqueClientIdentifier,
                                                                    const char* description, const char* password,
                                                                    uint64 timestampStart, uint64 timestampEnd,
                                                                    uint64 channelID, const char* channelPW);
TS3_PLUGIN_EXPORT void ts3plugin_onAvatarUpdated(uint64 serverConnectionHandlerID, anyID clientID,
                                                 const char* avatarPath);
TS3_PLUGIN_EXPORT void ts3plugin_onMenuItemEvent(uint64 serverConnectionHandlerID, enum PluginMenuType type,
                                                 int menuItemID, uint64 selectedItemID);
TS3_PLUGIN_EXPORT void ts3plugin_onHotkeyEvent(const char* keyword);
TS3_PLUGIN_EXPORT void ts3plugin_onHotkeyRecordedEvent(const char* keyword, const char* key);
TS3_PLUGIN_EXPORT void ts3plugin_onClientDisplayNameChanged(uint64 serverConnectionHandlerID, anyID clientID,
                                                            const char* displayName,
                                                            const char* uniqueClientIdentifier);

}  // extern "C"
