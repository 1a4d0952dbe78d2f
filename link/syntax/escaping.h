// Caret escaping of values on the controller link.
#pragma once

#include <array>
#include <string>

std::string string_escape(const std::string& text);
std::string string_unescape(const std::string& text);

// For values sent without escaping (identifiers): only the bytes that could
// end a line or split a value are caret-escaped, the blank, CR, LF, TAB, VT
// and FF with their codes of the table and NUL as "^0"; every other byte
// passes unchanged.
std::string identifier_escape(const std::string& text);

namespace norvane {
// Whether c is the code letter of an escape ("s" of "^s" and so on).
bool IsEscapeCode(char c);
// The two bytes string_escape writes for c ("^s" for the blank), or null
// when c passes unchanged; IdentifierEscape the same for identifier_escape.
// For writers that escape straight into a buffer of their own; inline,
// since every byte of every outbound text is looked up here.
using EscapeByByte = std::array<const char*, 256>;
extern const EscapeByByte kTextEscapes;
extern const EscapeByByte kIdentifierEscapes;
inline const char* TextEscape(char c) { return kTextEscapes[static_cast<unsigned char>(c)]; }
inline const char* IdentifierEscape(char c) { return kIdentifierEscapes[static_cast<unsigned char>(c)]; }
}  // namespace norvane
