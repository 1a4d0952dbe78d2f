// The shared plug-in exports every entry point and event callback the voice
// client looks up, under its interface name, and nothing of our own.
#include <gtest/gtest.h>
#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <elf.h>
#endif

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {
// The functions the client calls to load, describe, configure and drive the plug-in. A name added
// or removed here also changes the counts 20 and 113 checked below.
const char* const kEntryPoints[] = {
    "ts3plugin_name",           "ts3plugin_version",          "ts3plugin_apiVersion",
    "ts3plugin_author",         "ts3plugin_description",      "ts3plugin_setFunctionPointers",
    "ts3plugin_init",           "ts3plugin_shutdown",         "ts3plugin_offersConfigure",
    "ts3plugin_configure",      "ts3plugin_registerPluginID", "ts3plugin_currentServerConnectionChanged",
    "ts3plugin_freeMemory",     "ts3plugin_requestAutoload",  "ts3plugin_commandKeyword",
    "ts3plugin_processCommand", "ts3plugin_infoTitle",        "ts3plugin_infoData",
    "ts3plugin_initMenus",      "ts3plugin_initHotkeys",
};

// The event functions, kept apart from the entry points so that each list has its own count. A
// change here also moves the counts 93 and 113.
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

// The union of both lists. A set drops repeats, so a name listed twice makes it smaller than the
// 113 that the test expects.
std::set<std::string> Expected() {
    std::set<std::string> names(std::begin(kEntryPoints), std::end(kEntryPoints));
    names.insert(std::begin(kEventCallbacks), std::end(kEventCallbacks));
    return names;
}

#if defined(_WIN32)
// The pointer size of the test itself picks the name: 8 bytes mean the 64-bit DLL. A process can
// only load a library of its own bitness, so the two must agree.
constexpr const char* kLibraryFileName = sizeof(void*) == 8 ? "norvane_link_win64.dll" : "norvane_link_win32.dll";

void* OpenLibrary(const char* path) { return reinterpret_cast<void*>(LoadLibraryA(path)); }
// GetProcAddress compares the exact exported name, so a function exported under a C++ mangled or
// otherwise decorated name comes back as null.
void* Symbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}
void CloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }
// GetLastError holds the code of the latest failing call on this thread, so this must be asked
// right after the load failed.
std::string LoadError() { return "error " + std::to_string(GetLastError()); }

// The names in the export directory of a DLL, read from its loaded image.
std::set<std::string> DynamicExports(const std::string& path) {
    std::set<std::string> names;
    HMODULE library = LoadLibraryA(path.c_str());
    // An empty set stands for a library that could not be loaded; the caller asserts that the set
    // is not empty.
    if (library == nullptr) return names;
    // The handle of a loaded module is the address of its image. The header's relative addresses
    // count from there, so they can be added to base without going through the section table.
    const auto* base = reinterpret_cast<const unsigned char*>(library);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // A zero address means that the image has no export directory, and the set stays empty.
    if (entry.VirtualAddress != 0) {
        const auto* directory = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
        // An array of 32-bit relative addresses, each leading to a zero-terminated name.
        const auto* nameRvas = reinterpret_cast<const DWORD*>(base + directory->AddressOfNames);
        for (DWORD i = 0; i < directory->NumberOfNames; ++i) {
            names.insert(reinterpret_cast<const char*>(base + nameRvas[i]));
        }
        // Every exported function has a name: nothing is exported by ordinal only.
        if (directory->NumberOfFunctions != directory->NumberOfNames) names.insert("(exports by ordinal only)");
    }
    // The names were copied into strings, so the set outlives the image. The text in brackets,
    // added when the two counts differ, is no name in Expected and so makes the comparison fail.
    FreeLibrary(library);
    return names;
}
#else
constexpr const char* kLibraryFileName = "norvane_link_linux_amd64.so";

// RTLD_NOW resolves the library's undefined functions during the load, so a missing one fails here
// and not at a first call. RTLD_LOCAL keeps its symbols from serving libraries loaded later.
void* OpenLibrary(const char* path) { return dlopen(path, RTLD_NOW | RTLD_LOCAL); }
void* Symbol(void* library, const char* name) { return dlsym(library, name); }
void CloseLibrary(void* library) { dlclose(library); }
std::string LoadError() {
    // dlerror clears the message as it returns it and gives null when there is none, so it is
    // called once and the result kept.
    const char* why = dlerror();
    return why != nullptr ? why : "unknown reason";
}

// Defined global and weak symbols of an ELF64 shared object's dynamic table.
std::set<std::string> DynamicExports(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // The extra brackets around the first iterator keep this from being parsed as a function
    // declaration. A file that cannot be opened gives an empty vector, which the size check below
    // turns into an empty set.
    const std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::set<std::string> names;
    if (file.size() < sizeof(Elf64_Ehdr)) return names;
    // Here the raw file is read, not a loaded image, so positions are file offsets (e_shoff,
    // sh_offset) counted from the first byte.
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(file.data());
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        // The dynamic symbol table is the one the loader uses, and it remains in a stripped
        // library, unlike the full symbol table.
        if (sections[i].sh_type != SHT_DYNSYM) continue;
        // For a symbol table sh_link is the index of the section that holds its names.
        const Elf64_Shdr& strings = sections[sections[i].sh_link];
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(file.data() + sections[i].sh_offset);
        // An Elf64_Sym takes 24 bytes, so a section of 2400 bytes holds 100 symbols.
        const std::size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
        for (std::size_t s = 0; s < count; ++s) {
            const unsigned char binding = ELF64_ST_BIND(symbols[s].st_info);
            // Undefined entries are what the library imports, and entry 0 of the table is always
            // one of them. Local symbols are not visible to other modules either, so neither kind
            // counts as an export.
            if (symbols[s].st_shndx == SHN_UNDEF || (binding != STB_GLOBAL && binding != STB_WEAK)) continue;
            // st_name is an offset into the string section, where the name ends with a zero byte.
            names.insert(file.data() + strings.sh_offset + symbols[s].st_name);
        }
    }
    return names;
}
#endif
}  // namespace

TEST(PluginExports, LibraryCarriesThePlatformSuffix) {
    const std::string path = NORVANE_PLUGIN_PATH;
    EXPECT_NE(path.find(kLibraryFileName), std::string::npos) << path;
}

TEST(PluginExports, EveryEntryPointAndCallbackResolvesWithCLinkage) {
    void* library = OpenLibrary(NORVANE_PLUGIN_PATH);
    // Has to stop the test: on Linux a null handle makes dlsym search the symbols already loaded
    // in the process, which says nothing about the plug-in.
    ASSERT_NE(library, nullptr) << LoadError();
    EXPECT_EQ(std::size(kEntryPoints), 20u);
    EXPECT_EQ(std::size(kEventCallbacks), 93u);
    // 20 and 93 add up to 113 only if no name appears twice, within a list or across both.
    EXPECT_EQ(Expected().size(), 113u) << "the whole host interface of API 21";
    for (const std::string& name : Expected()) EXPECT_NE(Symbol(library, name.c_str()), nullptr) << name;
    CloseLibrary(library);
}

TEST(PluginExports, NothingOfOurOwnIsExported) {
    const std::set<std::string> exported = DynamicExports(NORVANE_PLUGIN_PATH);
    // Tells a library that could not be read from one with the wrong exports, before the long
    // comparison.
    ASSERT_FALSE(exported.empty());
    // Equality works both ways: a missing callback fails it, and so does one extra symbol, such as
    // a helper left with default visibility.
    EXPECT_EQ(exported, Expected());
}
