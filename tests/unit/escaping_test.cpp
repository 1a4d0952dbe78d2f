#include <gtest/gtest.h>

#include <string>

#include "link/syntax/escaping.h"

namespace {

struct EscapePair {
    char character;
    const char* escape;
};

constexpr EscapePair kEscapes[] = {
    {' ', "^s"},  {'|', "^p"}, {'\r', "^r"}, {'\n', "^n"}, {'\t', "^t"}, {'\v', "^v"},
    {'\\', "^b"}, {'/', "^c"}, {'\f', "^f"}, {'\b', "^d"}, {'\a', "^a"}, {'=', "^g"},
};

class EscapeTable : public testing::TestWithParam<EscapePair> {};

// Each character is escaped wherever it stands (start, middle, end, repeated)
// and comes back from its escape.
TEST_P(EscapeTable, EscapesEveryOccurrenceAndUnescapesBack) {
    const EscapePair pair = GetParam();
    const std::string c(1, pair.character);
    const std::string e = pair.escape;
    const std::string plain = c + "ab" + c + c + "cd" + c;
    const std::string escaped = e + "ab" + e + e + "cd" + e;
    EXPECT_EQ(escaped, string_escape(plain));
    EXPECT_EQ(plain, string_unescape(escaped));
}

INSTANTIATE_TEST_SUITE_P(AllTwelve, EscapeTable, testing::ValuesIn(kEscapes),
                         [](const testing::TestParamInfo<EscapePair>& tp) {
                             return "Rule" + std::to_string(tp.index + 1);
                         });

// All twelve together, next to each other and next to a caret: the rules do
// not feed into one another in either direction.
TEST(Escaping, AllCharactersTogetherRoundTrip) {
    std::string plain = "^";
    std::string escaped = "^";
    for (const EscapePair& pair : kEscapes) {
        plain += pair.character;
        escaped += pair.escape;
    }
    plain += "x^";
    escaped += "x^";
    EXPECT_EQ(escaped, string_escape(plain));
    EXPECT_EQ(plain, string_unescape(escaped));
}

TEST(Escaping, EscapedTextHasNoWhitespace) {
    const std::string escaped = string_escape("a b\tc\r\nd\ve\ff");
    EXPECT_EQ(std::string::npos, escaped.find_first_of(" \t\r\n\v\f"));
}

TEST(Escaping, UnreservedBytesPassUnchanged) {
    const std::string utf8 =
        "Gr\xC3\xBC\xC3\x9F"
        "e_-.,;:!?\"'()[]{}<>#*+~%&$@0123456789";
    EXPECT_EQ(utf8, string_escape(utf8));
    EXPECT_EQ(utf8, string_unescape(utf8));
}

// A caret already followed by a code letter is not protected by escaping, so
// such text changes on the way back; any other caret comes back unchanged.
TEST(Escaping, CaretSequences) {
    struct Case {
        const char* text;
        const char* unescaped;
    };
    const Case cases[] = {
        {"^s", " "},   {"a^gb", "a=b"}, {"^p^r^n", "|\r\n"}, {"^x", "^x"}, {"end^", "end^"},
        {"^^s", "^ "}, {"^S", "^S"},    {"^", "^"},          {"^^", "^^"}, {"^ss", " s"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.text, string_escape(c.text));
        EXPECT_EQ(c.unescaped, string_unescape(c.text));
    }
}

TEST(Escaping, EmptyText) {
    EXPECT_EQ("", string_escape(""));
    EXPECT_EQ("", string_unescape(""));
}

}  // namespace
