// Parameter maps: key=value tokens of a command or a relay text.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace norvane {

class ParamMap {
public:
    explicit ParamMap(const std::string& parameterText);

    // The value as received (still escaped); the empty text when absent.
    const std::string& Raw(const std::string& key) const;
    // The value unescaped.
    std::string Text(const std::string& key) const;
    // The value read by atoi's rules; out-of-range values saturate.
    std::int32_t Number(const std::string& key) const;
    bool Has(const std::string& key) const { return values_.count(key) != 0; }
    std::size_t Size() const { return values_.size(); }

private:
    std::map<std::string, std::string> values_;
};

// atoi's rules without its undefined behaviour on overflow: leading
// whitespace, optional sign, digits; anything else gives 0.
std::int32_t ParseNumber(const std::string& text);

constexpr int kMaxParamReads = 20;
constexpr std::size_t kMinTokenLength = 4;

}  // namespace norvane
