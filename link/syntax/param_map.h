// Parameter maps: key=value tokens of a command or a relay text.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvane {

class ParamMap {
public:
    explicit ParamMap(std::string_view parameterText);

    // The value as received (still escaped); the empty text when absent.
    const std::string& Raw(const std::string& key) const;
    // The value unescaped.
    std::string Text(const std::string& key) const;
    // The value read by atoi's rules; out-of-range values saturate.
    std::int32_t Number(const std::string& key) const;
    bool Has(const std::string& key) const { return values_.count(key) != 0; }
    std::size_t Size() const { return values_.size(); }
    // Every entry, in ascending byte order of the keys.
    const std::map<std::string, std::string>& Entries() const { return values_; }
    // Every accepted token as key and value, in the order they stood, duplicates included.
    const std::vector<std::pair<std::string, std::string>>& Tokens() const { return tokens_; }

private:
    std::map<std::string, std::string> values_;
    std::vector<std::pair<std::string, std::string>> tokens_;
};

constexpr int kMaxParamReads = 20;          // the Commander's rule: a 21st token is never read
constexpr std::size_t kMinTokenLength = 4;  // the Commander's rule: "a=b" is ignored, yet uses up a read

}  // namespace norvane
