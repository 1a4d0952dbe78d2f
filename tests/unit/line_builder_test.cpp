#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "link/syntax/escaping.h"
#include "link/syntax/line_builder.h"
#include "state/utf8.h"

namespace {

using norvane::kCommandLine;
using norvane::kEventLine;
using norvane::kEventTerminator;
using norvane::kRelayLine;
using norvane::kTerminator;
using norvane::LineBuilder;
using norvane::LineLimits;

// Room a body must leave in its buffer: the longest terminator and the NUL.
constexpr std::size_t kReserved = 3;

TEST(LineBuilder, PiecesInOrderWithTheirFormats) {
    const std::string line = LineBuilder(kEventLine, "MOVED")
                                 .Id(" scHandler=", 3)
                                 .Number(" userID=", -1)
                                 .Text(" name=", "a b=c|d")
                                 .Piece(" moverID=0")
                                 .Verbatim(" raw=", "x^sy z")
                                 .Finish(kEventTerminator);
    EXPECT_EQ("MOVED scHandler=3 userID=-1 name=a^sb^gc^pd moverID=0 raw=x^sy z \r", line);
}

TEST(LineBuilder, KeywordWithItsOwnBlank) {
    EXPECT_EQ("STATUS  scHandler=2 connected=1\r",
              LineBuilder(kCommandLine, "STATUS ").Id(" scHandler=", 2).Number(" connected=", 1).Finish(kTerminator));
    EXPECT_EQ("PONG\r", LineBuilder(kCommandLine, "PONG").Finish(kTerminator));
    EXPECT_EQ("PONG \r", LineBuilder(kCommandLine, "PONG").Finish(kEventTerminator));
}

TEST(LineBuilder, NumbersInDecimalWithSign) {
    const struct {
        std::int32_t value;
        const char* text;
    } cases[] = {{0, "0"},
                 {7, "7"},
                 {-1, "-1"},
                 {std::numeric_limits<std::int32_t>::max(), "2147483647"},
                 {std::numeric_limits<std::int32_t>::min(), "-2147483648"}};
    for (const auto& c : cases) {
        EXPECT_EQ(std::string("K n=") + c.text + "\r",
                  LineBuilder(kCommandLine, "K").Number(" n=", c.value).Finish(kTerminator));
    }
}

TEST(LineBuilder, IdsWriteTheirLowBitsAsSigned) {
    const struct {
        std::uint64_t id;
        const char* text;
    } cases[] = {
        {5, "5"},
        {0, "0"},
        {2147483647, "2147483647"},
        {2147483648ull, "-2147483648"},
        {0xFFFFFFFFull, "-1"},
        {0x100000005ull, "5"},
        {0xFFFFFFFFFFFFFFFFull, "-1"},
        {0x7FFFFFFF80000000ull, "-2147483648"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(std::string("K id=") + c.text + "\r",
                  LineBuilder(kCommandLine, "K").Id(" id=", c.id).Finish(kTerminator));
    }
}

TEST(LineBuilder, TextEscapesAndVerbatimDoesNot) {
    EXPECT_EQ("K v=^s^p^r^n^t^b^c^g \r",
              LineBuilder(kEventLine, "K").Text(" v=", " |\r\n\t\\/=").Finish(kEventTerminator));
    EXPECT_EQ("K v= |= \r", LineBuilder(kEventLine, "K").Verbatim(" v=", " |=").Finish(kEventTerminator));
    // Only the value is escaped, never the key piece.
    EXPECT_EQ("K a b=x^sy\r", LineBuilder(kCommandLine, "K").Text(" a b=", "x y").Finish(kTerminator));
}

struct LimitCase {
    const char* name;
    LineLimits limits;
};

const LimitCase kLimitCases[] = {{"Command", kCommandLine}, {"Event", kEventLine}, {"Relay", kRelayLine}};

class LineLimitsTest : public testing::TestWithParam<LimitCase> {};

// A piece that brings the line to its capacity, less the NUL and the longest
// terminator, is kept; the line then fills its buffer to the last byte.
TEST_P(LineLimitsTest, PieceThatExactlyFillsIsKept) {
    const LineLimits limits = GetParam().limits;
    LineBuilder builder(limits, "K");
    builder.Piece(std::string(limits.line - kReserved - 1, 'p'));
    EXPECT_TRUE(builder.Complete());
    EXPECT_EQ(limits.line - kReserved, builder.Body().size());
    const std::string line = builder.Finish(kEventTerminator);
    EXPECT_EQ(limits.line - 1, line.size());
    EXPECT_EQ(" \r", line.substr(line.size() - 2));
}

// A fixed piece one byte too long is left out, together with everything
// after it, however small (only free texts are cut); the terminator still
// ends the line.
TEST_P(LineLimitsTest, PieceOneByteTooLongIsLeftOutWithTheRest) {
    const LineLimits limits = GetParam().limits;
    for (const char* terminator : {kTerminator, kEventTerminator}) {
        LineBuilder builder(limits, "K");
        builder.Piece(" a=1").Piece(std::string(limits.line - kReserved - 4, 'p'));
        EXPECT_FALSE(builder.Complete());
        builder.Piece(" b=2").Number(" c=", 3).Text(" d=", "e").Verbatim(" f=", "g").Id(" h=", 4);
        EXPECT_EQ(std::string("K a=1") + terminator, builder.Finish(terminator));
    }
}

TEST_P(LineLimitsTest, OverlongPiecesNeverOverrun) {
    const LineLimits limits = GetParam().limits;
    for (const std::size_t size :
         {limits.line - 3, limits.line - 2, limits.line, limits.line + 1, std::size_t{1} << 20}) {
        LineBuilder builder(limits, "K");
        builder.Piece(std::string(size, 'p'));
        EXPECT_FALSE(builder.Complete());
        EXPECT_EQ("K\r", builder.Finish(kTerminator));
    }
    // The keyword is a piece like any other.
    LineBuilder tooLongKeyword(limits, std::string(limits.line, 'K'));
    EXPECT_FALSE(tooLongKeyword.Complete());
    EXPECT_EQ(" \r", tooLongKeyword.Piece(" a=1").Finish(kEventTerminator));
}

// The room is judged on the escaped value, which can be twice the raw one;
// a text that does not fit is cut, never dropped.
TEST_P(LineLimitsTest, EscapedTextIsMeasuredAfterEscapingAndCut) {
    const LineLimits limits = GetParam().limits;
    const std::size_t room = limits.line - kReserved - 1 - 3;  // after "K" and " v="
    LineBuilder builder(limits, "K");
    builder.Text(" v=", std::string(room / 2 + 1, ' '));  // fits raw, not escaped
    EXPECT_FALSE(builder.Complete());
    std::string expected = "K v=";
    for (std::size_t i = 0; i < room / 2; ++i) expected += "^s";
    EXPECT_EQ(expected + "\r", builder.Finish(kTerminator));

    LineBuilder fits(limits, "K");
    fits.Text(" v=", std::string(room / 2, ' '));
    EXPECT_TRUE(fits.Complete());
    EXPECT_EQ(expected + " \r", fits.Finish(kEventTerminator));
}

// A number field is formatted into its own buffer: one that fills it to the
// last byte is kept; one byte more and that field alone is left out.
TEST_P(LineLimitsTest, NumberFieldBoundByFieldBuffer) {
    const LineLimits limits = GetParam().limits;
    const std::string fitting(limits.field - 2, 'k');  // and one digit
    EXPECT_EQ("K" + fitting + "7\r", LineBuilder(limits, "K").Number(fitting, 7).Finish(kTerminator));
    const std::string negative(limits.field - 3, 'k');  // and "-7"
    EXPECT_EQ("K" + negative + "-7\r", LineBuilder(limits, "K").Number(negative, -7).Finish(kTerminator));

    const std::string tooLong(limits.field - 1, 'k');
    LineBuilder builder(limits, "K");
    builder.Piece(" a=1").Number(tooLong, 7);
    EXPECT_FALSE(builder.Complete());
    builder.Piece(" b=2").Number(" c=", 3);
    EXPECT_EQ("K a=1 b=2 c=3\r", builder.Finish(kTerminator));
    EXPECT_FALSE(LineBuilder(limits, "K").Id(tooLong, 7).Complete());
}

// An over-long text is cut so that every piece after it still fits, and the
// line fills its buffer to the last byte (less the NUL and the terminator).
TEST_P(LineLimitsTest, OverlongTextLeavesRoomForThePiecesAfterIt) {
    const LineLimits limits = GetParam().limits;
    for (auto add : {&LineBuilder::Text, &LineBuilder::Verbatim, &LineBuilder::Identifier}) {
        LineBuilder builder(limits, "CONNECT");
        (builder.*add)(" serverName=", std::string(limits.line * 3, 'n'));
        builder.Number(" myClID=", 7).Id(" myChID=", 12).Piece(" z");
        EXPECT_FALSE(builder.Complete());
        const std::string line = builder.Finish(kEventTerminator);
        EXPECT_EQ(limits.line - 1, line.size());
        EXPECT_EQ(0u, line.rfind("CONNECT serverName=nnn", 0));
        const std::string tail = " myClID=7 myChID=12 z \r";
        EXPECT_EQ(tail, line.substr(line.size() - tail.size()));
    }
}

// Text values are appended straight to the line, not through the field
// buffer: a text longer than a field still goes out while the line has room.
TEST_P(LineLimitsTest, TextNotBoundByFieldBuffer) {
    const LineLimits limits = GetParam().limits;
    const std::string value(limits.field + 10, 't');
    EXPECT_EQ("K v=" + value + "\r", LineBuilder(limits, "K").Text(" v=", value).Finish(kTerminator));
    EXPECT_EQ("K v=" + value + "\r", LineBuilder(limits, "K").Verbatim(" v=", value).Finish(kTerminator));
}

// Whatever mix of pieces is added, the line is the pieces that fitted, in
// order, and never longer than its buffer allows.
TEST_P(LineLimitsTest, FillingUpKeepsWholePiecesWithinCapacity) {
    const LineLimits limits = GetParam().limits;
    std::uint32_t rngState = 12345;
    auto next = [&rngState] {
        rngState = rngState * 1103515245u + 12345u;
        return (rngState >> 16) & 0x7FFF;
    };
    for (int round = 0; round < 50; ++round) {
        LineBuilder builder(limits, "KEY");
        std::string expected = "KEY";
        std::size_t rejected = 0;
        while (builder.Complete()) {
            const std::string piece = " p" + std::to_string(round) + "=" + std::string(next() % 120, 'x');
            builder.Piece(piece);
            if (builder.Complete()) {
                expected += piece;
            } else {
                rejected = piece.size();
            }
        }
        EXPECT_EQ(expected, builder.Body());
        EXPECT_GT(expected.size() + rejected + kReserved, limits.line) << "a piece that fitted was left out";
        builder.Piece("z");
        for (const char* terminator : {kTerminator, kEventTerminator}) {
            const std::string line = builder.Finish(terminator);
            EXPECT_LE(line.size(), limits.line - 1);
            EXPECT_EQ(expected + terminator, line);
        }
    }
}

// Line hands out the very line Finish makes, for lines that fit (then from
// the builder's own bytes, where it was written; empty views, such as a host
// text that could not be had, included), lines with cut texts, dropped
// fields and pieces left out, and every terminator.
TEST_P(LineLimitsTest, LineIsFinishWrittenInPlace) {
    const LineLimits limits = GetParam().limits;
    const std::string longText(limits.line, 'x');
    const std::string escapes(limits.line / 2, '=');
    const struct {
        const char* name;
        bool fits;
        LineBuilder (*build)(LineLimits, const std::string&, const std::string&);
    } cases[] = {
        {"fits", true,
         [](LineLimits l, const std::string&, const std::string&) {
             return LineBuilder(l, "RXVOICE")
                 .Id(" scHandler=", 2)
                 .Number(" speakers=", -7)
                 .Text(" clientUID=", "q3Z/x+Wb9=")
                 .Verbatim(" raw=", "a^sb")
                 .Identifier(" id=", "u v")
                 .Piece(" p=1")
                 .Text(" none=", std::string_view())
                 .Verbatim(" nothing=", std::string_view());
         }},
        {"text cut", false,
         [](LineLimits l, const std::string& text, const std::string&) {
             return LineBuilder(l, "K").Text(" a=", text).Number(" n=", 5);
         }},
        {"escaped text cut", false,
         [](LineLimits l, const std::string&, const std::string& esc) {
             return LineBuilder(l, "K").Text(" a=", esc).Text(" b=", esc).Piece(" end");
         }},
        {"field dropped", true,
         [](LineLimits l, const std::string&, const std::string&) {
             return LineBuilder(l, "K").Number(std::string(l.field, 'k'), 1).Number(" n=", 2);
         }},
        {"piece left out", false,
         [](LineLimits l, const std::string& text, const std::string&) {
             return LineBuilder(l, "K").Piece(" a=1").Piece(text).Piece(" b=2");
         }},
    };
    for (const auto& c : cases) {
        for (const char* terminator : {kTerminator, kEventTerminator, ""}) {
            LineBuilder builder = c.build(limits, longText, escapes);
            const std::string finished = builder.Finish(terminator);
            const std::string_view line = builder.Line(terminator);
            EXPECT_EQ(finished, std::string(line)) << c.name;
            const auto* at = reinterpret_cast<const char*>(&builder);
            EXPECT_EQ(c.fits, line.data() >= at && line.data() + line.size() <= at + sizeof builder) << c.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Buffers, LineLimitsTest, testing::ValuesIn(kLimitCases),
                         [](const testing::TestParamInfo<LimitCase>& tp) { return std::string(tp.param.name); });

// Where a text of at most limit bytes may end.
TEST(TextCut, WholeCharacterLength) {
    const std::string e = "\xC3\xA9";             // U+00E9, 2 bytes
    const std::string euro = "\xE2\x82\xAC";      // U+20AC, 3 bytes
    const std::string face = "\xF0\x9F\x98\x80";  // U+1F600, 4 bytes
    const struct {
        std::string text;
        std::size_t limit;
        std::size_t length;
    } cases[] = {
        {"abc", 5, 3},
        {"abc", 3, 3},
        {"abc", 2, 2},
        {"abc", 0, 0},
        {"a" + e, 2, 1},
        {"a" + e, 3, 3},
        {euro + euro, 4, 3},
        {euro + euro, 5, 3},
        {euro + euro, 6, 6},
        {face, 1, 0},
        {face, 3, 0},
        {"x" + face + "y", 4, 1},
        {"x" + face + "y", 5, 5},
        // Bytes that are not UTF-8 are characters of one byte.
        {"a\x80\x80\x80\x80\x80", 3, 3},
        {"\xC3x", 1, 1},
        {"\xFF\xFE", 1, 1},
        {"a\xE2\x82", 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text.size() << " bytes, limit " << c.limit);
        EXPECT_EQ(c.length, norvane::WholeCharacterLength(c.text, c.limit));
        EXPECT_EQ(c.text.substr(0, c.length), norvane::CutAtWholeCharacter(c.text, c.limit));
    }
}

TEST(TextCut, EscapedTextNeverEndsBetweenCaretAndCodeLetter) {
    EXPECT_EQ(2u, norvane::EscapedTextLength("^s^s", 3));
    EXPECT_EQ(4u, norvane::EscapedTextLength("^s^s", 4));
    EXPECT_EQ(1u, norvane::EscapedTextLength("a^g", 2)) << "the caret goes with its code letter";
    // A caret before anything but a code letter may end the text; of two
    // carets before a code letter the second is the escape's.
    EXPECT_EQ(2u, norvane::EscapedTextLength("a^x", 2));
    EXPECT_EQ(1u, norvane::EscapedTextLength("^^s", 2));
    EXPECT_EQ(1u, norvane::EscapedTextLength("^^s", 1));
}

TEST(LineBuilderCut, OverlongTextsShareTheRoomAndShortOnesStayWhole) {
    // 1023 bytes of room less NUL: 1020 before the terminator.
    const std::string a(2000, 'a');
    const std::string b(2000, 'b');
    const std::string line = LineBuilder(kEventLine, "MOVED")
                                 .Text(" moveMSG=", a)
                                 .Text(" short=", "xyz")
                                 .Text(" channelName=", b)
                                 .Number(" users=", 3)
                                 .Finish(kEventTerminator);
    const std::size_t fixed = std::string("MOVED moveMSG= short= channelName= users=3").size();
    const std::size_t share = (1021 - fixed - 3) / 2;
    EXPECT_EQ("MOVED moveMSG=" + std::string(share, 'a') + " short=xyz channelName=" + std::string(share, 'b') +
                  " users=3 \r",
              line);
    EXPECT_LE(line.size(), 1023u);
}

TEST(LineBuilderCut, CutTextsEndOnWholeCharactersAndWholeEscapes) {
    std::string accents;
    for (int i = 0; i < 600; ++i) accents += "\xC3\xA9";  // 1200 bytes
    for (const std::size_t pad : {0, 1}) {
        const std::string line = LineBuilder(kEventLine, std::string(1 + pad, 'K'))
                                     .Text(" v=", accents)
                                     .Number(" n=", 1)
                                     .Finish(kEventTerminator);
        const std::string value = line.substr(line.find('=') + 1, line.find(" n=1") - line.find('=') - 1);
        EXPECT_EQ(0u, value.size() % 2) << "cut inside a character";
        EXPECT_GE(value.size() + 1 + 3 + 1 + pad + 4 + 2, 1023u - 1) << "cut shorter than needed";
    }
    for (const std::size_t pad : {0, 1}) {
        const std::string line = LineBuilder(kEventLine, std::string(1 + pad, 'K'))
                                     .Text(" v=", std::string(700, ' '))
                                     .Finish(kEventTerminator);
        const std::string value = line.substr(line.find('=') + 1, line.size() - line.find('=') - 3);
        EXPECT_EQ(0u, value.size() % 2) << "cut between caret and code letter";
        EXPECT_EQ(std::string::npos, value.find("ss")) << value;
    }
}

TEST(LineBuilder, IdentifierPassesEverythingButLineBreakingBytes) {
    EXPECT_EQ("K u=abc+/=|\\^x\xC3\xA9 \r",
              LineBuilder(kEventLine, "K").Identifier(" u=", "abc+/=|\\^x\xC3\xA9").Finish(kEventTerminator));
    EXPECT_EQ("K u=a^sb^rc^nd^te^vf^fg^0h \r", LineBuilder(kEventLine, "K")
                                                   .Identifier(" u=", std::string("a b\rc\nd\te\vf\fg\0h", 15))
                                                   .Finish(kEventTerminator));
}

// Hostile texts in any mix of pieces: the line stays within its buffer,
// carries no line end but its terminator, every fixed piece after a
// text is there, and each cut text is a whole-character prefix of its value.
TEST(LineBuilderCut, HostileTextsNeverBreakTheLine) {
    std::uint32_t rngState = 99;
    auto next = [&rngState] {
        rngState = rngState * 1103515245u + 12345u;
        return (rngState >> 16) & 0x7FFF;
    };
    const char alphabet[] = {'\r', '\n',   '\0',   '^',    's',    ' ',    '=', '|',
                             'a',  '\xC3', '\xA9', '\xF0', '\x9F', '\x80', '\t'};
    for (int round = 0; round < 300; ++round) {
        const LineLimits limits = kLimitCases[round % 3].limits;
        LineBuilder builder(limits, "EV");
        std::string fixedTail;
        const int texts = 1 + static_cast<int>(next() % 3);
        for (int t = 0; t < texts; ++t) {
            std::string value;
            const std::size_t size = next() % 3 == 0 ? next() % 4000 : next() % 40;
            for (std::size_t i = 0; i < size; ++i) value += alphabet[next() % sizeof alphabet];
            switch (next() % 3) {
                case 0: builder.Text(" t=", value); break;
                case 1: builder.Identifier(" u=", value); break;
                default: builder.Verbatim(" m=", string_escape(value)); break;
            }
            builder.Number(" n=", static_cast<std::int32_t>(t));
            fixedTail = " n=" + std::to_string(t);
        }
        const std::string line = builder.Finish(kEventTerminator);
        ASSERT_LE(line.size(), limits.line - 1);
        ASSERT_EQ(" \r", line.substr(line.size() - 2));
        const std::string body = line.substr(0, line.size() - 2);
        EXPECT_EQ(std::string::npos, body.find_first_of("\r\n")) << round;
        EXPECT_EQ(fixedTail, body.substr(body.size() - fixedTail.size())) << round;
    }
}

}  // namespace
