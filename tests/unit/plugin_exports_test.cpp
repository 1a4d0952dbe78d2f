// The shared plug-in exports every entry point and event callback the voice
// client looks up, under its interface name, and nothing of our own.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {
const char* const kEntryPoints[] = {
    "ts3plugin_name",
    "ts3plugin_version",
    "ts3plugin_apiVersion",
    "ts3plugin_author",
    "ts3plugin_description",
    "ts3plugin_setFunctionPointers",
    "ts3plugin_init",
    "ts3plugin_shutdown",
    "ts3plugin_offersConfigure",
    "ts3plugin_configure",
    "ts3plugin_registerPluginID",
    "ts3plugin_currentServerConnectionChanged",
    "ts3plugin_freeMemory",
    "ts3plugin_requestAutoload",
    "ts3plugin_commandKeyword",
    "ts3plugin_processCommand",
    "ts3plugin_infoTitle",
    "ts3plugin_infoData",
    "ts3plugin_initMenus",
    "ts3plugin_initHotkeys",
};

const char* const kEventCallbacks[] = {
    "ts3plugin_onConnectStatusChangeEvent",
    "ts3plugin_onNewChannelEvent",
    "ts3plugin_onNewChannelCreatedEvent",
    "ts3plugin_onDelChannelEvent",
    "ts3plugin_onChannelMoveEvent",
    "ts3plugin_onUpdateChannelEvent",
    "ts3plugin_onUpdateChannelEditedEvent",
    "ts3plugin_onUpdateClientEvent",
    "ts3plugin_onClientMoveEvent",
    "ts3plugin_onClientMoveSubscriptionEvent",
    "ts3plugin_onClientMoveTimeoutEvent",
    "ts3plugin_onClientMoveMovedEvent",
    "ts3plugin_onClientKickFromChannelEvent",
    "ts3plugin_onClientKickFromServerEvent",
    "ts3plugin_onClientIDsEvent",
    "ts3plugin_onClientIDsFinishedEvent",
    "ts3plugin_onServerEditedEvent",
    "ts3plugin_onServerUpdatedEvent",
    "ts3plugin_onServerErrorEvent",
    "ts3plugin_onServerStopEvent",
    "ts3plugin_onTextMessageEvent",
    "ts3plugin_onTalkStatusChangeEvent",
    "ts3plugin_onConnectionInfoEvent",
    "ts3plugin_onServerConnectionInfoEvent",
    "ts3plugin_onChannelSubscribeEvent",
    "ts3plugin_onChannelSubscribeFinishedEvent",
    "ts3plugin_onChannelUnsubscribeEvent",
    "ts3plugin_onChannelUnsubscribeFinishedEvent",
    "ts3plugin_onChannelDescriptionUpdateEvent",
    "ts3plugin_onChannelPasswordChangedEvent",
    "ts3plugin_onPlaybackShutdownCompleteEvent",
    "ts3plugin_onSoundDeviceListChangedEvent",
    "ts3plugin_onEditPlaybackVoiceDataEvent",
    "ts3plugin_onEditPostProcessVoiceDataEvent",
    "ts3plugin_onEditMixedPlaybackVoiceDataEvent",
    "ts3plugin_onEditCapturedVoiceDataEvent",
    "ts3plugin_onCustom3dRolloffCalculationClientEvent",
    "ts3plugin_onCustom3dRolloffCalculationWaveEvent",
    "ts3plugin_onUserLoggingMessageEvent",
    "ts3plugin_onClientBanFromServerEvent",
    "ts3plugin_onClientPokeEvent",
    "ts3plugin_onClientSelfVariableUpdateEvent",
    "ts3plugin_onFileListEvent",
    "ts3plugin_onFileListFinishedEvent",
    "ts3plugin_onFileInfoEvent",
    "ts3plugin_onServerGroupListEvent",
    "ts3plugin_onServerGroupListFinishedEvent",
    "ts3plugin_onServerGroupByClientIDEvent",
    "ts3plugin_onServerGroupPermListEvent",
    "ts3plugin_onServerGroupPermListFinishedEvent",
    "ts3plugin_onServerGroupClientListEvent",
    "ts3plugin_onChannelGroupListEvent",
    "ts3plugin_onChannelGroupListFinishedEvent",
    "ts3plugin_onChannelGroupPermListEvent",
    "ts3plugin_onChannelGroupPermListFinishedEvent",
    "ts3plugin_onChannelPermListEvent",
    "ts3plugin_onChannelPermListFinishedEvent",
    "ts3plugin_onClientPermListEvent",
    "ts3plugin_onClientPermListFinishedEvent",
    "ts3plugin_onChannelClientPermListEvent",
    "ts3plugin_onChannelClientPermListFinishedEvent",
    "ts3plugin_onClientChannelGroupChangedEvent",
    "ts3plugin_onServerPermissionErrorEvent",
    "ts3plugin_onPermissionListGroupEndIDEvent",
    "ts3plugin_onPermissionListEvent",
    "ts3plugin_onPermissionListFinishedEvent",
    "ts3plugin_onPermissionOverviewEvent",
    "ts3plugin_onPermissionOverviewFinishedEvent",
    "ts3plugin_onServerGroupClientAddedEvent",
    "ts3plugin_onServerGroupClientDeletedEvent",
    "ts3plugin_onClientNeededPermissionsEvent",
    "ts3plugin_onClientNeededPermissionsFinishedEvent",
    "ts3plugin_onFileTransferStatusEvent",
    "ts3plugin_onClientChatClosedEvent",
    "ts3plugin_onClientChatComposingEvent",
    "ts3plugin_onServerLogEvent",
    "ts3plugin_onServerLogFinishedEvent",
    "ts3plugin_onMessageListEvent",
    "ts3plugin_onMessageGetEvent",
    "ts3plugin_onClientDBIDfromUIDEvent",
    "ts3plugin_onClientNamefromUIDEvent",
    "ts3plugin_onClientNamefromDBIDEvent",
    "ts3plugin_onComplainListEvent",
    "ts3plugin_onBanListEvent",
    "ts3plugin_onClientServerQueryLoginPasswordEvent",
    "ts3plugin_onPluginCommandEvent",
    "ts3plugin_onIncomingClientQueryEvent",
    "ts3plugin_onServerTemporaryPasswordListEvent",
    "ts3plugin_onAvatarUpdated",
    "ts3plugin_onMenuItemEvent",
    "ts3plugin_onHotkeyEvent",
    "ts3plugin_onHotkeyRecordedEvent",
    "ts3plugin_onClientDisplayNameChanged",
};

std::set<std::string> Expected() {
    std::set<std::string> names(std::begin(kEntryPoints), std::end(kEntryPoints));
    names.insert(std::begin(kEventCallbacks), std::end(kEventCallbacks));
    return names;
}

// Defined global and weak symbols of an ELF64 shared object's dynamic table.
std::set<std::string> DynamicExports(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (file.size() < sizeof(Elf64_Ehdr)) return names;
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(file.data());
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM) continue;
        const Elf64_Shdr& strings = sections[sections[i].sh_link];
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(file.data() + sections[i].sh_offset);
        const std::size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        for (std::size_t s = 0; s < count; ++s) {
            const unsigned char binding = ELF64_ST_BIND(symbols[s].st_info);
            if (symbols[s].st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
            names.insert(file.data() + strings.sh_offset + symbols[s].st_name);
        }
    }
    return names;
}
}  // namespace

TEST(PluginExports, LibraryCarriesThePlatformSuffix) {
    const std::string path = NORVANE_PLUGIN_PATH;
    EXPECT_NE(path.find("norvane_link_linux_amd64.so"), std::string::npos) << path;
}

TEST(PluginExports, EveryEntryPointAndCallbackResolvesWithCLinkage) {
    void* library = dlopen(NORVANE_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_EQ(std::size(kEntryPoints), 20u);
    EXPECT_EQ(std::size(kEventCallbacks), 93u);
    EXPECT_EQ(Expected().size(), 113u) << "the whole host interface of API 21";
    for (const std::string& name : Expected()) EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;
    dlclose(library);
}

TEST(PluginExports, NothingOfOurOwnIsExported) {
    const std::set<std::string> exported = DynamicExports(NORVANE_PLUGIN_PATH);
    ASSERT_FALSE(exported.empty());
    EXPECT_EQ(exported, Expected());
}
