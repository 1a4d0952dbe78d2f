// Bytes shown for a person: CR as \r, LF as \n, NUL as \0, other control
// bytes as \xNN, backslash doubled.
#pragma once

#include <string>

namespace norvane::testkit {

std::string Printable(const std::string& bytes);

}  // namespace norvane::testkit
