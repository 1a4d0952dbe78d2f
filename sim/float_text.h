// The shortest text that reads back as the same float or double, in the fixed
// or the exponent form, whichever is shorter (fixed on a tie), with "." as the
// decimal point whatever the process's locale: what to_chars gives, written
// with streams in the classic locale, as older standard libraries have no
// floating-point to_chars.
#pragma once

#include <cmath>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

namespace sim {

namespace float_text_detail {

template <class T>
std::string classic(T v, std::ios_base::fmtflags form, int precision) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.setf(form, std::ios_base::floatfield);
    out << std::setprecision(precision) << v;
    return out.str();
}

template <class T>
bool reads_back(std::uint64_t digits, int exponent, T v) {
    std::istringstream in(std::to_string(digits) + "e" + std::to_string(exponent));
    in.imbue(std::locale::classic());
    T back = 0;
    in >> back;
    return !in.fail() && back == v;  // an overflow fails, holding the largest value
}

}  // namespace float_text_detail

template <class T>
std::string float_text(T v) {
    using namespace float_text_detail;
    if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    if (v == 0) return std::signbit(v) ? "-0" : "0";
    const std::string sign = v < 0 ? "-" : "";
    const T a = std::fabs(v);

    // The fewest significant digits that read back as a: the correctly rounded
    // ones, or where the gap below a power of two is the narrower, the next
    // ones up or down.
    std::string digits;
    int exponent = 0;
    for (int precision = 0; digits.empty() && precision < std::numeric_limits<T>::max_digits10; ++precision) {
        const std::string sci = classic(a, std::ios_base::scientific, precision);
        const auto e_at = sci.find('e');
        std::string mantissa = sci.substr(0, e_at);
        if (mantissa.size() > 1) mantissa.erase(1, 1);  // the decimal point
        const std::uint64_t rounded = std::stoull(mantissa);
        const int scale = std::stoi(sci.substr(e_at + 1)) - precision;
        for (std::uint64_t candidate : {rounded, rounded + 1, rounded - 1}) {
            if (candidate == 0 || !reads_back(candidate, scale, a)) continue;
            digits = std::to_string(candidate);
            exponent = scale + static_cast<int>(digits.size()) - 1;
            break;
        }
    }
    if (digits.empty()) {  // not reached: max_digits10 digits always read back
        return sign + classic(a, std::ios_base::scientific, std::numeric_limits<T>::max_digits10 - 1);
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int n = static_cast<int>(digits.size());

    std::string exp_digits = std::to_string(std::abs(exponent));
    if (exp_digits.size() < 2) exp_digits.insert(0, 1, '0');
    const std::string scientific =
        digits.substr(0, 1) + (n > 1 ? "." + digits.substr(1) : "") + "e" + (exponent < 0 ? "-" : "+") + exp_digits;
    std::string fixed;
    if (exponent < 0) {
        fixed = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else if (n <= exponent + 1) {
        // A whole number: as many characters as its exact digits, which are the nearer.
        fixed = classic(a, std::ios_base::fixed, 0);
    } else {
        fixed = digits.substr(0, static_cast<std::size_t>(exponent + 1)) + "." +
                digits.substr(static_cast<std::size_t>(exponent + 1));
    }
    return sign + (fixed.size() <= scientific.size() ? fixed : scientific);
}

}  // namespace sim
