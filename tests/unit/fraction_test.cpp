/*
 * Checks that ParseFraction reads the longest leading number in a text, gives zero where there is
 * none, and stays within the finite float range. A table covers the forms of input, and a separate
 * test repeats two readings under a locale with a decimal comma, which must make no difference.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

#include "state/number_text.h"

namespace {

using norvane::ParseFraction;

struct FractionCase {
    const char* text;
    float value;
};

class Fraction : public ::testing::TestWithParam<FractionCase> {};

TEST_P(Fraction, ReadsAsAtofInTheCLocale) {
    const FractionCase& c = GetParam();
    const float got = ParseFraction(c.text);
    EXPECT_EQ(got, c.value) << c.text;
    // Needed because -0.0f == 0.0f holds, so the comparison above would miss a lost sign.
    EXPECT_EQ(std::signbit(got), std::signbit(c.value)) << c.text;
}

constexpr float kMax = std::numeric_limits<float>::max();

// An incomplete exponent is ignored ("3e+" gives 3) and overflow stops at the largest float. The
// long row is 1e-57 times 1e56: the digits alone lie below the float range, yet the result must be
// 0.1.
INSTANTIATE_TEST_SUITE_P(
    Texts, Fraction,
    ::testing::Values(FractionCase{"0.5", 0.5f}, FractionCase{"-7.5", -7.5f}, FractionCase{"  +2", 2.0f},
                      FractionCase{".25", 0.25f}, FractionCase{"5.", 5.0f}, FractionCase{"25e-1x", 2.5f},
                      FractionCase{"1E2", 100.0f}, FractionCase{"3e", 3.0f}, FractionCase{"3e+", 3.0f},
                      FractionCase{"0,5", 0.0f}, FractionCase{"abc", 0.0f}, FractionCase{"", 0.0f},
                      FractionCase{".", 0.0f}, FractionCase{"-", 0.0f}, FractionCase{"-0", -0.0f},
                      FractionCase{"1e40", kMax}, FractionCase{"-1e40", -kMax}, FractionCase{"1e-60", 0.0f},
                      FractionCase{"9e99999999999999999999", kMax},
                      FractionCase{"0.000000000000000000000000000000000000000000000000000000001e56", 0.1f},
                      FractionCase{"3.4028235e38", kMax}, FractionCase{"3.5e38", kMax}, FractionCase{"0x10", 0.0f},
                      FractionCase{"inf", 0.0f}, FractionCase{"nan", 0.0f}));

TEST(FractionLocale, ADecimalCommaLocaleChangesNothing) {
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // A later setlocale call may overwrite the returned string, hence the copy.
    const std::string saved = before != nullptr ? before : "C";
    // Any installed locale with a decimal comma will do; without one the
    // C locale is kept and the check still holds.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) break;
    }
    EXPECT_EQ(ParseFraction("0.5"), 0.5f);
    EXPECT_EQ(ParseFraction("0,5"), 0.0f);
    // The locale belongs to the whole process, so tests that run afterwards would inherit it.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
