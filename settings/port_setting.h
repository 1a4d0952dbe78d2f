// The link port as the link and the settings dialog read, check and save it;
// plain functions, so that every rule is tested without a window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace norvane {

constexpr const char* kNumbersOnlyError = "ERROR: Numbers only!!";
constexpr const char* kPortRangeError = "ERROR: Port 1-65535 only!!";
constexpr const char* kWriteFailedError = "ERROR: could not write the settings file";
// The port without a settings file, and in place of a value that is no port.
constexpr std::uint16_t kDefaultPort = 26001;

// The port setting's text as the file holds it, the default's when the file,
// section or key is missing.
std::string ReadPortText(const std::string& path);

// The port the link listens on, from the file's text: a decimal number from
// 1 to 65535, blanks around it allowed. Nothing for anything else.
std::optional<std::uint16_t> ParseLinkPort(const std::string& text);

// What the link says, in the chat tab and the log, when the file's value is
// no port: the value (made printable and cut short) and the file.
std::string UnusablePortNotice(const std::string& value, const std::string& file);

// The port the dialog shows first: the file's number as the file holds it
// (blanks around it left out), or 26001 when the file has none.
std::string PortForDialog(const std::string& path);

enum class PortSave {
    Saved,
    NotANumber,
    OutOfRange,
    WriteFailed
};
struct PortSaveResult {
    PortSave outcome = PortSave::Saved;
    // The error line for an outcome other than Saved.
    std::string error;
};
// Checks the field's text and writes the port, as plain decimal, into the file.
PortSaveResult SavePortText(const std::string& fieldText, const std::string& path);

}  // namespace norvane
