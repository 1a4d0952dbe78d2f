// Bytes shown for a person, harmlessly on any terminal: the one form the
// console and the tests' messages share. CR as \r, LF as \n, TAB as \t, NUL
// as \0, backslash doubled; other C0 bytes, DEL and every byte that is not
// part of valid UTF-8 as \xNN; the C1 controls written in UTF-8
// (U+0080-U+009F) and the bidirectional overrides and isolates
// (U+202A-U+202E, U+2066-U+2069) as \uNNNN. Valid UTF-8 else stays as it is.
#pragma once

#include <string>

namespace norvane::testkit {

std::string Printable(const std::string& bytes);
// The same, with a double quote as \" too (for text shown in double quotes).
std::string PrintableQuoted(const std::string& bytes);
// Whether Printable shows the bytes as they are.
bool IsPrintable(const std::string& bytes);

}  // namespace norvane::testkit
