// Who the plug-in is, as the host asks.
#include "plugin/identity.h"

#include <cwchar>
#include <mutex>
#include <string>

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

// Appends the UTF-8 form of one code point; false for a value that is not one.
bool AppendUtf8(char32_t cp, std::string& out) {
    // Surrogates have no UTF-8 form of their own; a pair must be combined before it gets here.
    if (cp >= 0xD800 && cp <= 0xDFFF) return false;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        // The lead byte carries the top bits, each following byte six more: U+00FC gives 0xC0 | 3
        // = C3, then 0x80 | 0x3C = BC.
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x110000) {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        return false;
    }
    return true;
}

// Converted once; the texts stay valid while the library is loaded.
const char* ConvertedOnce(const wchar_t* wide, const char* fallback, std::once_flag& once, char*& converted) {
    // Concurrent first calls wait here for a single conversion. A failed one counts as done too,
    // so the fallback is then returned on every later call.
    std::call_once(once, [&] {
        if (wcharToUtf8(wide, &converted) != 0) converted = nullptr;
    });
    return converted != nullptr ? converted : fallback;
}
}  // namespace

int wcharToUtf8(const wchar_t* text, char** result) {
    if (result == nullptr) return -1;
    *result = nullptr;
    if (text == nullptr) return -1;
    std::string utf8;
    for (const wchar_t* p = text; *p != L'\0'; ++p) {
        char32_t cp = static_cast<char32_t>(*p);
        // A 2-byte wchar_t (Windows) is UTF-16: a high and a low surrogate
        // together are one code point above U+FFFF.
        if (sizeof(wchar_t) == 2 && cp >= 0xD800 && cp <= 0xDBFF && p[1] >= 0xDC00 && p[1] <= 0xDFFF) {
            // D83D DE00, for example, gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. Looking at
            // p[1] stays inside the text, since *p is not the terminator.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(p[1]) - 0xDC00);
            ++p;
        }
        // A surrogate left without its partner fails the whole conversion; no partial text is
        // handed out, as the result is still null here.
        if (!AppendUtf8(cp, utf8)) return -1;
    }
    char* copy = new (std::nothrow) char[utf8.size() + 1];
    if (copy == nullptr) return -1;
    utf8.copy(copy, utf8.size());
    copy[utf8.size()] = '\0';
    *result = copy;
    return 0;
}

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
