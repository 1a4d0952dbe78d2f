/*
 * Turns the text of a decimal fraction into a float in two passes. The first walks the characters
 * by hand to find where the mantissa ends, its order of magnitude and the exponent, which settles
 * zero and far out-of-range values at once. Only what remains goes to a stream, is read as a
 * double and then clamped to the float range.
 */
#include "state/number_text.h"

#include <limits>
#include <locale>
#include <sstream>

namespace norvane {
namespace {
using number_text_detail::TakeSign;
using number_text_detail::TakeSpaceAndSign;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal orders of magnitude beyond which a value is certainly outside the
// float range (above) or rounds to zero (below).
constexpr long kAboveFloatRange = 39;
constexpr long kBelowFloatRange = -50;
constexpr long kExponentCap = 1000000;
}  // namespace

float ParseFraction(const std::string& text) {
    std::size_t pos = 0;
    const bool negative = TakeSpaceAndSign(text, pos);
    const std::size_t mantissaStart = pos;
    long order = 0;  // decimal order of the first non-zero digit, before the exponent
    bool nonZero = false;
    std::size_t digits = 0;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos, ++digits) {
        if (nonZero) ++order;
        if (!nonZero && text[pos] != '0') nonZero = true;
    }
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        for (; pos < text.size() && IsDigit(text[pos]); ++pos, ++digits) {
            // Each zero before the first non-zero digit lowers the order: 0.05 ends at -2, while
            // 250 reaches 2 in the loop above.
            if (!nonZero) --order;
            if (!nonZero && text[pos] != '0') nonZero = true;
        }
    }
    if (digits == 0) return 0.0f;
    const std::size_t mantissaEnd = pos;
    long exponent = 0;
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        std::size_t at = pos + 1;
        const bool negativeExponent = TakeSign(text, at);
        // Without a digit after it the 'e' is no exponent, so "2ex" reads as 2.
        if (at < text.size() && IsDigit(text[at])) {
            for (; at < text.size() && IsDigit(text[at]); ++at) {
                exponent = exponent * 10 + (text[at] - '0');
                // Capped after each digit so that a long exponent cannot overflow.
                if (exponent > kExponentCap) exponent = kExponentCap;
            }
            if (negativeExponent) exponent = -exponent;
        }
    }
    const float sign = negative ? -1.0f : 1.0f;
    if (!nonZero || order + exponent < kBelowFloatRange) return sign * 0.0f;
    if (order + exponent > kAboveFloatRange) return sign * std::numeric_limits<float>::max();
    const std::string number = text.substr(mantissaStart, mantissaEnd - mantissaStart) + "e" + std::to_string(exponent);
    // Read in the classic locale, whatever the process's: "." is the decimal point.
    std::istringstream in(number);
    in.imbue(std::locale::classic());
    double value = 0.0;
    in >> value;
    // 1e39 passes the check on the order and is caught here, before the cast, which is undefined
    // for a double beyond the float range.
    if (value > static_cast<double>(std::numeric_limits<float>::max())) return sign * std::numeric_limits<float>::max();
    return sign * static_cast<float>(value);
}

}  // namespace norvane
