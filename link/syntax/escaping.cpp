#include "link/syntax/escaping.h"

#include <boost/algorithm/string/replace.hpp>

namespace {
struct EscapeRule {
    const char* character;
    const char* escape;
};

// Applied in this order both ways; no escape contains a character that a
// later rule replaces, so the order does not change the result.
constexpr EscapeRule kEscapeTable[] = {
    {" ", "^s"},  {"|", "^p"}, {"\r", "^r"}, {"\n", "^n"}, {"\t", "^t"}, {"\v", "^v"},
    {"\\", "^b"}, {"/", "^c"}, {"\f", "^f"}, {"\b", "^d"}, {"\a", "^a"}, {"=", "^g"},
};

// The bytes no value may carry unescaped: they end a line or split a token.
constexpr char kLineBreakers[] = " \r\n\t\v\f";
constexpr const char* kNulEscape = "^0";

constexpr const char* EscapeOf(char c) {
    for (const EscapeRule& rule : kEscapeTable) {
        if (rule.character[0] == c) return rule.escape;
    }
    return nullptr;
}

// The table by byte, for escaping one byte at a time: every outbound text
// and identifier passes here, so a lookup per byte rather than a walk.
constexpr norvane::EscapeByByte TextLookup() {
    norvane::EscapeByByte text{};
    for (const EscapeRule& rule : kEscapeTable) text[static_cast<unsigned char>(rule.character[0])] = rule.escape;
    return text;
}
constexpr norvane::EscapeByByte IdentifierLookup() {
    norvane::EscapeByByte identifier{};
    for (const char* c = kLineBreakers; *c != '\0'; ++c) identifier[static_cast<unsigned char>(*c)] = EscapeOf(*c);
    identifier[0] = kNulEscape;
    return identifier;
}
}  // namespace

// Every outbound text passes here: a rule runs only where its character is
// present, since setting up a replacement costs far more than looking.
std::string string_escape(const std::string& text) {
    std::string result = text;
    for (const EscapeRule& rule : kEscapeTable) {
        if (result.find(rule.character[0]) != std::string::npos) {
            boost::algorithm::replace_all(result, rule.character, rule.escape);
        }
    }
    return result;
}

std::string string_unescape(const std::string& text) {
    std::string result = text;
    if (result.find('^') == std::string::npos) return result;
    for (const EscapeRule& rule : kEscapeTable) {
        if (result.find(rule.escape) != std::string::npos) {
            boost::algorithm::replace_all(result, rule.escape, rule.character);
        }
    }
    return result;
}

std::string identifier_escape(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        if (c == '\0') {
            result += kNulEscape;
        } else if (std::char_traits<char>::find(kLineBreakers, sizeof kLineBreakers - 1, c) != nullptr) {
            result += EscapeOf(c);
        } else {
            result += c;
        }
    }
    return result;
}

namespace norvane {
bool IsEscapeCode(char c) {
    for (const EscapeRule& rule : kEscapeTable) {
        if (rule.escape[1] == c) return true;
    }
    return false;
}

constexpr EscapeByByte kTextEscapes = TextLookup();
constexpr EscapeByByte kIdentifierEscapes = IdentifierLookup();
}  // namespace norvane
