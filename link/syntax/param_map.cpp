#include "link/syntax/param_map.h"

#include "link/syntax/escaping.h"
#include "state/number_text.h"

namespace norvane {
namespace {
// Raw returns a reference, so an absent key needs an empty string that outlives the call.
const std::string kEmpty;
}  // namespace

ParamMap::ParamMap(std::string_view parameterText) {
    std::size_t pos = 0;
    for (int read = 0; read < kMaxParamReads; ++read) {
        while (pos < parameterText.size() && IsCSpace(parameterText[pos])) ++pos;
        if (pos >= parameterText.size()) break;
        const std::size_t start = pos;
        while (pos < parameterText.size() && !IsCSpace(parameterText[pos])) ++pos;
        if (pos - start < kMinTokenLength) continue;
        const std::string token(parameterText.substr(start, pos - start));
        const std::size_t eq = token.find('=');
        if (eq == std::string::npos) {
            tokens_.emplace_back(token, token);
        } else {
            tokens_.emplace_back(token.substr(0, eq), token.substr(eq + 1));
        }
        values_[tokens_.back().first] = tokens_.back().second;
    }
}

const std::string& ParamMap::Raw(const std::string& key) const {
    const auto it = values_.find(key);
    return it == values_.end() ? kEmpty : it->second;
}

// Unescaping comes after the split, so a "^s" in a value becomes a blank without having ended the
// token.
std::string ParamMap::Text(const std::string& key) const { return string_unescape(Raw(key)); }

std::int32_t ParamMap::Number(const std::string& key) const { return ParseNumber(Raw(key)); }

}  // namespace norvane
