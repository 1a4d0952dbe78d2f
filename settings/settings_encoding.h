// The encodings a hand-edited settings file comes in: UTF-8 with or without a
// byte-order mark (Notepad writes one) and UTF-16 with its mark ("Unicode" in
// Notepad). The file is read as UTF-8 text and written back as it came.
#pragma once

#include <string>

namespace norvane {

enum class SettingsEncoding {
    Utf8,
    Utf8WithMark,
    Utf16Le,
    Utf16Be
};

struct SettingsText {
    SettingsEncoding encoding = SettingsEncoding::Utf8;
    // The content without its mark, as UTF-8. A UTF-16 code unit that is
    // half of no pair is kept as the three bytes UTF-8 would give it, so it
    // is written back as it stood.
    std::string utf8;
    // A last byte of a UTF-16 file that makes no whole code unit, kept as is.
    std::string oddByte;
};

SettingsText DecodeSettingsBytes(const std::string& bytes);
// The bytes of text in its encoding, with its mark.
std::string EncodeSettingsText(const SettingsText& text);

}  // namespace norvane
