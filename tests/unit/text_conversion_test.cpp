#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "commands/connection_commands.h"
#include "plugin/identity.h"
#include "ts3_plugin_exports.h"

namespace {

TEST(Latin1ToUtf8, EachByteBecomesItsCodePoint) {
    const struct {
        std::string latin1;
        std::string utf8;
    } cases[] = {
        {"", ""},
        {"Lobby 1-2 /x", "Lobby 1-2 /x"},
        {"\x7F", "\x7F"},
        {"\x80", "\xC2\x80"},
        {"\xBF", "\xC2\xBF"},
        {"\xC0", "\xC3\x80"},
        {"\xE4", "\xC3\xA4"},
        {"\xFF", "\xC3\xBF"},
        {"Gr\xFC\xDF"
         "e",
         "Gr\xC3\xBC\xC3\x9F"
         "e"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.latin1);
        EXPECT_EQ(c.utf8, norvane::Latin1ToUtf8(c.latin1));
    }
}

// A channel path reaches the host in UTF-8: one that is valid UTF-8 as it
// is, any other byte by byte as ISO 8859-1.
TEST(ChannelPathToUtf8, ValidUtf8StaysAndOtherBytesAreLatin1) {
    const struct {
        std::string sent;
        std::string host;
    } cases[] = {
        {"", ""},
        {"Lobby/Sector A", "Lobby/Sector A"},
        {"B\xC3\xBCro", "B\xC3\xBCro"},  // UTF-8 "Buero" with u-umlaut
        {"B\xFCro", "B\xC3\xBCro"},      // the same name in Latin-1
        {"\xE2\x82\xAC/\xF0\x9F\x98\x80/\xDF\xBF", "\xE2\x82\xAC/\xF0\x9F\x98\x80/\xDF\xBF"},  // 3, 4 and 2 bytes
        {"\xC3\xA4\xE4", "\xC3\x83\xC2\xA4\xC3\xA4"},              // one byte not UTF-8: all Latin-1
        {"\xC3", "\xC3\x83"},                                      // cut short
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                          // overlong "/"
        {"\xE0\x80\xAF", "\xC3\xA0\xC2\x80\xC2\xAF"},              // overlong, three bytes
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},              // a surrogate
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"},  // above U+10FFFF
        {"\xF5\x80\x80\x80", "\xC3\xB5\xC2\x80\xC2\x80\xC2\x80"},  // no such lead byte
        {"\xBC", "\xC2\xBC"},                                      // a lone continuation byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.sent));
        EXPECT_EQ(norvane::ChannelPathToUtf8(c.sent), c.host);
    }
}

std::string Converted(const wchar_t* text, int* rc) {
    char* result = reinterpret_cast<char*>(1);  // must be overwritten either way
    *rc = wcharToUtf8(text, &result);
    // Frees with delete[], so wcharToUtf8 must allocate with new[]; on failure it must leave null
    // here.
    std::unique_ptr<char[]> owned(result);
    if (*rc != 0) {
        EXPECT_EQ(nullptr, result);
        return "";
    }
    EXPECT_NE(nullptr, result);
    return result != nullptr ? std::string(result) : std::string();
}

TEST(WcharToUtf8, EncodesEachCodePoint) {
    const struct {
        const wchar_t* wide;
        const char* utf8;
    } cases[] = {
        {L"", ""},
        {L"Norvane [LINK]", "Norvane [LINK]"},
        {L"\u00fc", "\xC3\xBC"},
        {L"\u07ff", "\xDF\xBF"},
        {L"\u0800", "\xE0\xA0\x80"},
        {L"\u20ac", "\xE2\x82\xAC"},
        {L"\uffff", "\xEF\xBF\xBF"},
    };
    for (const auto& c : cases) {
        int rc = -2;
        EXPECT_EQ(c.utf8, Converted(c.wide, &rc)) << c.utf8;
        EXPECT_EQ(0, rc);
    }
    // U+1F600: one wchar_t where it has 4 bytes, a surrogate pair where it has 2 (Windows).
    int rc = -2;
    const wchar_t astral[] = {static_cast<wchar_t>(0x1F600), 0};
    const wchar_t pair[] = {L'a', static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00), L'b', 0};
    if (sizeof(wchar_t) == 4) {
        EXPECT_EQ("\xF0\x9F\x98\x80", Converted(astral, &rc));
        EXPECT_EQ(0, rc);
    } else {
        EXPECT_EQ(
            "a\xF0\x9F\x98\x80"
            "b",
            Converted(pair, &rc));
        EXPECT_EQ(0, rc);
    }
}

TEST(WcharToUtf8, RefusesWhatIsNoText) {
    int rc = 0;
    Converted(nullptr, &rc);
    EXPECT_EQ(-1, rc);
    // Called directly, since Converted passes a valid out pointer.
    EXPECT_EQ(-1, wcharToUtf8(L"x", nullptr));
    // A lone surrogate is no text, as UTF-16 and as UTF-32.
    const wchar_t lone[][3] = {{L'a', static_cast<wchar_t>(0xD800), 0},
                               {static_cast<wchar_t>(0xDC00), L'a', 0},
                               {static_cast<wchar_t>(0xDBFF), static_cast<wchar_t>(0xD800), 0},
                               {L'b', static_cast<wchar_t>(0xDFFF), 0}};
    for (const auto& text : lone) {
        // Reset, so that the -1 of the round before cannot pass for this one.
        rc = 0;
        Converted(text, &rc);
        EXPECT_EQ(-1, rc);
    }
    // 0x110000 is one past the last code point and does not fit a 2-byte wchar_t.
    if (sizeof(wchar_t) == 4) {
        const wchar_t beyond[] = {static_cast<wchar_t>(0x110000), 0};
        Converted(beyond, &rc);
        EXPECT_EQ(-1, rc);
    }
}

TEST(Identity, TextsTheHostReads) {
    const char* name = ts3plugin_name();
    ASSERT_NE(nullptr, name);
    EXPECT_STREQ("Norvane [LINK]", name);
    // Compares addresses, not characters: both calls must return the same storage.
    EXPECT_EQ(name, ts3plugin_name()) << "the host may keep the pointer";

    const char* description = ts3plugin_description();
    ASSERT_NE(nullptr, description);
    EXPECT_EQ(description, ts3plugin_description());
    const std::string text = description;
    EXPECT_NE(std::string::npos, text.find("Verf\xC3\xBCgung")) << "u-umlaut as UTF-8";
    EXPECT_NE(std::string::npos, text.find("\r\r"));
    // The byte 0xFC occurs nowhere in valid UTF-8, so finding it would mean an unconverted
    // character.
    EXPECT_EQ(std::string::npos, text.find('\xFC')) << "no Latin-1 byte left";

    EXPECT_STREQ("3.1.21", ts3plugin_version());
    EXPECT_EQ(TS3_PLUGIN_API_VERSION, ts3plugin_apiVersion()) << "the API the build is for";
    ASSERT_NE(nullptr, ts3plugin_author());
    EXPECT_STRNE("", ts3plugin_author());
}

}  // namespace
