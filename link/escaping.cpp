#include "link/escaping.h"

#include <boost/algorithm/string/replace.hpp>

namespace {
struct EscapeRule {
    const char* character;
    const char* escape;
};

// Applied in this order both ways; no escape contains a character that a
// later rule replaces, so the order does not change the result.
constexpr EscapeRule kEscapeTable[] = {
    {" ", "^s"},  {"|", "^p"},  {"\r", "^r"}, {"\n", "^n"}, {"\t", "^t"}, {"\v", "^v"},
    {"\\", "^b"}, {"/", "^c"},  {"\f", "^f"}, {"\b", "^d"}, {"\a", "^a"}, {"=", "^g"},
};
}  // namespace

std::string string_escape(const std::string& text) {
    std::string result = text;
    for (const EscapeRule& rule : kEscapeTable) boost::algorithm::replace_all(result, rule.character, rule.escape);
    return result;
}

std::string string_unescape(const std::string& text) {
    std::string result = text;
    for (const EscapeRule& rule : kEscapeTable) boost::algorithm::replace_all(result, rule.escape, rule.character);
    return result;
}
