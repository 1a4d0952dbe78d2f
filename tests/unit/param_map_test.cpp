/*
 * Pins down how ParamMap cuts a line into keys and values and how ParseNumber turns text into a
 * 32-bit integer. Both are driven by tables: a row holds an input and the expected outcome, and
 * one parameterised body checks each row. Separate tests cover unescaping and very long inputs,
 * where the limit of twenty token reads decides what is kept.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "link/syntax/param_map.h"
#include "state/number_text.h"

namespace {

using norvane::ParamMap;
using norvane::ParseNumber;

// One input line with what the map must and must not hold. The size closes the gap between the two
// lists: an unexpected entry that neither names still changes the count.
struct MapCase {
    const char* name;
    std::string text;
    std::vector<std::pair<std::string, std::string>> entries;  // every entry the map must hold
    std::vector<std::string> absent;                           // keys it must not hold
    std::size_t size;
};

// Both ends are included and each token is followed by a space, so Tokens(1, 2) gives "key1=1
// key2=2 " and more text can be appended directly.
std::string Tokens(int first, int last) {
    std::string text;
    for (int i = first; i <= last; ++i) text += "key" + std::to_string(i) + "=" + std::to_string(i) + " ";
    return text;
}

// A token under four characters is dropped but still uses up one of the twenty reads: nineteen
// two-letter tokens leave room for key20=x, and key21=y is never reached. A token without an
// equals sign becomes both key and value.
std::vector<MapCase> MapCases() {
    return {
        {"OneTokenWithCarriageReturn", "scHandler=5\r", {{"scHandler", "5"}}, {"scHandler=5", "scHandler=5\r"}, 1},
        {"ShortTokenIgnored", "a=1 scHandler=7", {{"scHandler", "7"}}, {"a", "a=1"}, 1},
        {"ThreeCharTokensIgnored", "abc =ab x=1 long=1", {{"long", "1"}}, {"abc", "", "x", "=ab"}, 1},
        {"OnlyTwentyReads", Tokens(1, 25), {{"key1", "1"}, {"key20", "20"}}, {"key21", "key25"}, 20},
        {"ShortTokensCountAsReads",
         "ab cd ef gh ij kl mn op qr st uv wx yz AB CD EF GH IJ KL key20=x key21=y",
         {{"key20", "x"}},
         {"key21", "ab"},
         1},
        {"SplitAtFirstEquals", "x=1=2", {{"x", "1=2"}}, {"x=1"}, 1},
        {"FourCharsWithoutEquals", "abcd", {{"abcd", "abcd"}}, {}, 1},
        {"LaterKeyWins", "key1=a key1=b key2=c", {{"key1", "b"}, {"key2", "c"}}, {}, 2},
        {"LeadingEqualsGivesEmptyKey", "=abc", {{"", "abc"}}, {"=abc"}, 1},
        {"EmptyValue", "name= other=1", {{"name", ""}, {"other", "1"}}, {}, 2},
        {"AllWhitespaceSeparates",
         " \t\r\n key1=a\tkey2=b\rkey3=c\nkey4=d\vkey5=e\fkey6=f \r\n",
         {{"key1", "a"}, {"key2", "b"}, {"key3", "c"}, {"key4", "d"}, {"key5", "e"}, {"key6", "f"}},
         {},
         6},
        {"ValuesStayEscaped", "msg=a^sb^gc", {{"msg", "a^sb^gc"}}, {}, 1},
        {"KeysAreCaseSensitive", "Key1=a key1=b", {{"Key1", "a"}, {"key1", "b"}}, {"KEY1"}, 2},
        {"EmptyText", "", {}, {""}, 0},
        {"OnlyWhitespace", " \r\n\t", {}, {""}, 0},
    };
}

class ParamMapCases : public testing::TestWithParam<MapCase> {};

TEST_P(ParamMapCases, HoldsExactlyTheReadTokens) {
    const MapCase& c = GetParam();
    const ParamMap map(c.text);
    for (const auto& entry : c.entries) {
        EXPECT_TRUE(map.Has(entry.first)) << "key '" << entry.first << "'";
        EXPECT_EQ(entry.second, map.Raw(entry.first)) << "key '" << entry.first << "'";
    }
    for (const std::string& key : c.absent) {
        EXPECT_FALSE(map.Has(key)) << "key '" << key << "'";
        // A missing key reads as empty text and as 0, so only Has tells it from a key with an
        // empty value.
        EXPECT_EQ("", map.Raw(key));
        EXPECT_EQ(0, map.Number(key));
    }
    EXPECT_EQ(c.size, map.Size());
}

// The row's name becomes part of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Tokens, ParamMapCases, testing::ValuesIn(MapCases()),
                         [](const testing::TestParamInfo<MapCase>& tp) { return std::string(tp.param.name); });

// Text turns ^s, ^g and ^p into a space, an equals sign and a bar, while Raw leaves them alone.
// The closing carriage return counts as a separator and does not end up in the last value.
TEST(ParamMap, TextUnescapesAndNumberParses) {
    const ParamMap map("msg=a^sb^gc^pd scHandler=-12 bad=x12\r");
    EXPECT_EQ("a b=c|d", map.Text("msg"));
    EXPECT_EQ("a^sb^gc^pd", map.Raw("msg"));
    EXPECT_EQ(-12, map.Number("scHandler"));
    EXPECT_EQ(0, map.Number("bad"));
    EXPECT_EQ("", map.Text("missing"));
}

TEST(ParamMap, TenThousandTokensReadOnlyTwenty) {
    std::string text;
    // Starting at 10000 keeps the numbers at five digits; the twenty tokens read are tok10000 to
    // tok10019.
    for (int i = 0; i < 10000; ++i) text += "tok" + std::to_string(10000 + i) + "=v ";
    const ParamMap map(text);
    EXPECT_EQ(20u, map.Size());
    EXPECT_TRUE(map.Has("tok10019"));
    EXPECT_FALSE(map.Has("tok10020"));
    EXPECT_FALSE(map.Has("tok19999"));
}

TEST(ParamMap, MegabyteTokenIsOneRead) {
    const std::string big(1 << 20, 'v');
    // long and next take the first two reads, which leaves eighteen for key1 to key18.
    const ParamMap map("long=" + big + " next=1 " + Tokens(1, 30) + "\r");
    EXPECT_EQ(big, map.Raw("long"));
    EXPECT_EQ(1, map.Number("next"));
    EXPECT_TRUE(map.Has("key18"));  // the 20th read
    EXPECT_FALSE(map.Has("key19"));

    const ParamMap noEquals(big);
    EXPECT_EQ(1u, noEquals.Size());
    EXPECT_EQ(big, noEquals.Raw(big));
}

struct NumberCase {
    const char* text;
    std::int32_t value;
};

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Leading whitespace is skipped, one sign is accepted, and digits count up to the first other
// character; without a digit the result is 0. Values out of range stop at the nearest limit:
// 4294967301 is 2^32 + 5 and gives kMax.
constexpr NumberCase kNumbers[] = {
    {"0", 0},
    {"5", 5},
    {"007", 7},
    {"-7", -7},
    {"+8", 8},
    {"  42", 42},
    {"\t\r\n\v\f 9", 9},
    {"12abc", 12},
    {"3 4", 3},
    {"1.9", 1},
    {"", 0},
    {"abc", 0},
    {"-", 0},
    {"+-5", 0},
    {"--5", 0},
    {"- 5", 0},
    {"x5", 0},
    {"-0", 0},
    {"2147483647", kMax},
    {"-2147483647", -kMax},
    {"-2147483648", kMin},
    {"2147483648", kMax},
    {"-2147483649", kMin},
    {"4294967295", kMax},
    {"4294967301", kMax},  // must not wrap to 5
    {"99999999999", kMax},
    {"-99999999999", kMin},
    {"000000000000000000002147483647", kMax},
    {"99999999999999999999999999999999999999999", kMax},
    {"-99999999999999999999999999999999999999999", kMin},
};

class ParseNumberCases : public testing::TestWithParam<NumberCase> {};

TEST_P(ParseNumberCases, FollowsAtoiAndSaturates) {
    EXPECT_EQ(GetParam().value, ParseNumber(GetParam().text)) << "text '" << GetParam().text << "'";
}

INSTANTIATE_TEST_SUITE_P(AtoiRules, ParseNumberCases, testing::ValuesIn(kNumbers));

}  // namespace
