#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "link/line_builder.h"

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
    } cases[] = {{0, "0"}, {7, "7"}, {-1, "-1"}, {std::numeric_limits<std::int32_t>::max(), "2147483647"},
                 {std::numeric_limits<std::int32_t>::min(), "-2147483648"}};
    for (const auto& c : cases) {
        EXPECT_EQ(std::string("K n=") + c.text + "\r", LineBuilder(kCommandLine, "K").Number(" n=", c.value).Finish(kTerminator));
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
        EXPECT_EQ(std::string("K id=") + c.text + "\r", LineBuilder(kCommandLine, "K").Id(" id=", c.id).Finish(kTerminator));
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

// One byte more and the piece is left out, together with everything after
// it, however small; the terminator still ends the line.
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
    for (const std::size_t size : {limits.line - 3, limits.line - 2, limits.line, limits.line + 1, std::size_t{1} << 20}) {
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

// The fit is judged on the escaped value, which can be twice the raw one.
TEST_P(LineLimitsTest, EscapedTextIsMeasuredAfterEscaping) {
    const LineLimits limits = GetParam().limits;
    const std::size_t room = limits.line - kReserved - 1 - 3;  // after "K" and " v="
    const std::size_t blanks = room / 2 + 1;                    // fits raw, not escaped
    LineBuilder builder(limits, "K");
    builder.Text(" v=", std::string(blanks, ' '));
    EXPECT_FALSE(builder.Complete());
    EXPECT_EQ("K\r", builder.Finish(kTerminator));

    LineBuilder fits(limits, "K");
    fits.Text(" v=", std::string(room / 2, ' '));
    EXPECT_TRUE(fits.Complete());
    EXPECT_LE(fits.Finish(kEventTerminator).size(), limits.line - 1);
}

// A number field is formatted into its own buffer: one that fills it to the
// last byte is kept, one byte more and it is left out with everything after it.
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
    EXPECT_EQ("K a=1\r", builder.Finish(kTerminator));
    EXPECT_FALSE(LineBuilder(limits, "K").Id(tooLong, 7).Complete());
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

INSTANTIATE_TEST_SUITE_P(Buffers, LineLimitsTest, testing::ValuesIn(kLimitCases),
                         [](const testing::TestParamInfo<LimitCase>& tp) { return std::string(tp.param.name); });

}  // namespace
