#include "link/param_map.h"

#include <cctype>
#include <limits>

#include "link/escaping.h"

namespace norvane {
namespace {
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
const std::string kEmpty;
}  // namespace

ParamMap::ParamMap(const std::string& parameterText) {
    std::size_t pos = 0;
    for (int read = 0; read < kMaxParamReads; ++read) {
        while (pos < parameterText.size() && IsSpace(parameterText[pos])) ++pos;
        if (pos >= parameterText.size()) break;
        const std::size_t start = pos;
        while (pos < parameterText.size() && !IsSpace(parameterText[pos])) ++pos;
        const std::string token = parameterText.substr(start, pos - start);
        if (token.size() < kMinTokenLength) continue;
        const std::size_t eq = token.find('=');
        if (eq == std::string::npos) {
            values_[token] = token;
        } else {
            values_[token.substr(0, eq)] = token.substr(eq + 1);
        }
    }
}

const std::string& ParamMap::Raw(const std::string& key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? kEmpty : it->second;
}

std::string ParamMap::Text(const std::string& key) const { return string_unescape(Raw(key)); }

std::int32_t ParamMap::Number(const std::string& key) const { return ParseNumber(Raw(key)); }

std::int32_t ParseNumber(const std::string& text) {
    std::size_t pos = 0;
    while (pos < text.size() && IsSpace(text[pos])) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    constexpr std::int64_t kLimit = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int64_t value = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) != 0) {
        value = value * 10 + (text[pos] - '0');
        if (value > kLimit) value = kLimit;
        ++pos;
    }
    if (negative) return static_cast<std::int32_t>(-value);
    return value >= kLimit ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(value);
}

}  // namespace norvane
