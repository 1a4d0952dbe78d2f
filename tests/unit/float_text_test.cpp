// The simulator prints the floats the plug-in passes as to_chars does, also
// where the standard library has no floating-point to_chars.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "sim/float_text.h"

namespace {

// These fixed texts are checked on libraries without a floating-point to_chars too. They are the
// shortest digits that read back as the same value, in whichever notation is shorter: 1e20 is 5
// characters against 21 plain digits, while 100 stays plain, and 0.001, a tie with 1e-03, stays
// plain too. Negative zero keeps its sign.
TEST(FloatTextTest, KnownTexts) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.f, "0"},
        {-0.f, "-0"},
        {-7.5f, "-7.5"},
        {2.5f, "2.5"},
        {100.f, "100"},
        {1e20f, "1e+20"},
        {1e-5f, "1e-05"},
        {0.001f, "0.001"},
        {67108848.f, "67108848"},
        {3.4028235e38f, "3.4028235e+38"},
        {1.2621775e-29f, "1.2621775e-29"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {std::numeric_limits<float>::infinity(), "inf"},
        {-std::numeric_limits<float>::infinity(), "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(sim::float_text(c.value), c.text) << c.text;
    // Literals without a suffix are doubles, so these two take the double path; the second needs
    // all 17 digits.
    EXPECT_EQ(sim::float_text(0.1), "0.1");
    EXPECT_EQ(sim::float_text(-2.2250738585072014e-308), "-2.2250738585072014e-308");
}

#if defined(__cpp_lib_to_chars)
template <class T>
std::string reference(T v) {
    // The longest shortest-form double takes 24 characters, so the error code needs no look. No
    // terminator is written; the returned pointer marks the end.
    char buf[64];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

TEST(FloatTextTest, SameAsToChars) {
    // The floats next to every power of two (where the gap below is the
    // narrower), and a fixed sample of all floats and doubles.
    int differ = 0;
    auto check = [&](auto v) {
        // The text of a NaN differs between libraries, so NaNs are left out.
        if (std::isnan(v)) return;
        const std::string want = reference(v), got = sim::float_text(v);
        if (want != got && ++differ <= 10) ADD_FAILURE() << want << " printed as " << got;
    };
    // Exponent 255 holds only infinities and NaNs.
    for (std::uint32_t exponent = 0; exponent < 255; ++exponent) {
        for (std::uint32_t step = 0; step < 8; ++step) {
            for (std::uint32_t mantissa : {step, 0x7fffffu - step}) {
                const std::uint32_t bits = exponent << 23 | mantissa;
                float f;
                std::memcpy(&f, &bits, sizeof f);
                check(f);
                check(-f);
            }
        }
    }
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t bits = random();
        float f;
        double d;
        const auto low = static_cast<std::uint32_t>(bits);
        std::memcpy(&f, &low, sizeof f);
        std::memcpy(&d, &bits, sizeof d);
        check(f);
        check(d);
    }
    EXPECT_EQ(differ, 0);
}
#endif

}  // namespace
