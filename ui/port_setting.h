// The link port as the settings dialog reads, checks and saves it; plain
// functions, so that every rule is tested without a window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace norvane {

constexpr const char* kNumbersOnlyError = "ERROR: Numbers only!!";
constexpr const char* kWriteFailedError = "ERROR: could not write the settings file";
// The file's value is written from a buffer of this many characters and its NUL.
constexpr std::size_t kPortTextMax = 9;

// A signed 32-bit decimal: optional white space around it, an optional sign,
// digits only. Nothing for anything else, also for a number out of range.
std::optional<std::int32_t> ParsePortText(const std::string& text);

// The port the dialog shows first: the file's, or 26001.
std::string PortForDialog(const std::string& path);

enum class PortSave { Saved, NotANumber, WriteFailed };
// Checks the field's text and writes it, as plain decimal, into the file.
PortSave SavePortText(const std::string& fieldText, const std::string& path);
// The error line for an outcome other than Saved.
const char* PortSaveError(PortSave outcome);

}  // namespace norvane
