// Caret escaping of values on the controller link.
#pragma once

#include <string>

std::string string_escape(const std::string& text);
std::string string_unescape(const std::string& text);
