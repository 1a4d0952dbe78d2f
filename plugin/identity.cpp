// Who the plug-in is, as the host asks.
#include "plugin/identity.h"

#include <cwchar>
#include <mutex>
#include <string>

#include "state/exception_guard.h"
#include "state/utf8.h"
#include "plugin/version.h"
#include "ts3_plugin_exports.h"

namespace {
constexpr const wchar_t* kName = L"Norvane [LINK]";
// Stands in when kName cannot be converted, so the host still gets a name.
constexpr const char* kNamePlain = "Norvane [LINK]";
constexpr const wchar_t* kDescription =
    L"Dieses Plugin stellt die Verbindung zwischen Teamspeak-Client und dem Norvane Commander zur Verf\u00fcgung."
    L"\r\r"
    L"This plugin provides the connection between TeamSpeak3 client and the Norvane Commander available.";

constexpr norvane::GuardLog kIdentityLog{norvane::kLogIdStartup};

// The UTF-8 copy of text, from new[], into result; -1 for text that is no
// sequence of code points.
int ToUtf8Copy(const wchar_t* text, char** result) {
    std::string utf8;
    for (const wchar_t* p = text; *p != L'\0'; ++p) {
        char32_t cp = static_cast<char32_t>(*p);
        // A 2-byte wchar_t (Windows) is UTF-16: a high and a low surrogate
        // together are one code point above U+FFFF.
        if (sizeof(wchar_t) == 2 && cp >= 0xD800 && cp <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(p[1]) - 0xDC00);
            ++p;
        }
        if (!norvane::IsScalarValue(cp)) return -1;
        norvane::AppendUtf8(utf8, cp);
    }
    char* copy = new (std::nothrow) char[utf8.size() + 1];
    if (copy == nullptr) return -1;
    utf8.copy(copy, utf8.size());
    copy[utf8.size()] = '\0';
    *result = copy;
    return 0;
}

// Converted once; the texts stay valid while the library is loaded. What
// cannot be converted, or throws, gives the fallback.
const char* ConvertedOnce(const wchar_t* wide, const char* fallback, std::once_flag& once, char*& converted) {
    return norvane::Guarded(
        [&] {
            std::call_once(once, [&] {
                if (wcharToUtf8(wide, &converted) != 0) converted = nullptr;
            });
            return converted != nullptr ? static_cast<const char*>(converted) : fallback;
        },
        fallback, kIdentityLog);
}
}  // namespace

int wcharToUtf8(const wchar_t* text, char** result) {
    if (result == nullptr) return -1;
    *result = nullptr;
    if (text == nullptr) return -1;
    return norvane::Guarded([&] { return ToUtf8Copy(text, result); }, -1, kIdentityLog);
}

// The entry points below that return a constant cannot throw and need no guard.
const char* ts3plugin_name() {
    // Each text needs its own flag and pointer: with a shared flag, the second text would never be
    // converted.
    static std::once_flag once;
    static char* converted = nullptr;
    return ConvertedOnce(kName, kNamePlain, once, converted);
}

const char* ts3plugin_version() { return NORVANE_LINK_VERSION; }

int ts3plugin_apiVersion() { return TS3_PLUGIN_API_VERSION; }

const char* ts3plugin_author() { return "Norvane"; }

const char* ts3plugin_description() {
    static std::once_flag once;
    static char* converted = nullptr;
    return ConvertedOnce(kDescription, "", once, converted);
}
