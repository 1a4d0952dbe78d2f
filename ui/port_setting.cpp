#include "ui/port_setting.h"

#include <cctype>
#include <limits>

#include "ui/settings_file.h"

namespace norvane {
namespace {
bool IsWhite(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

std::optional<std::int32_t> ParsePortText(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsWhite(text[begin])) ++begin;
    while (end > begin && IsWhite(text[end - 1])) --end;
    bool negative = false;
    if (begin < end && (text[begin] == '+' || text[begin] == '-')) {
        negative = text[begin] == '-';
        ++begin;
    }
    if (begin == end) return std::nullopt;
    std::int64_t value = 0;
    for (std::size_t i = begin; i < end; ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) return std::nullopt;
        value = value * 10 + (text[i] - '0');
        if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::string PortForDialog(const std::string& path) {
    return std::to_string(ReadSettingInt(kSettingsSection, kPortKey, 26001, path));
}

PortSave SavePortText(const std::string& fieldText, const std::string& path) {
    const std::optional<std::int32_t> port = ParsePortText(fieldText);
    if (!port) return PortSave::NotANumber;
    const std::string text = std::to_string(*port);
    // Only a hand-edited file gets a number this long into the field.
    if (text.size() > kPortTextMax) return PortSave::NotANumber;
    return WriteSettingText(kSettingsSection, kPortKey, text, path) ? PortSave::Saved : PortSave::WriteFailed;
}

const char* PortSaveError(PortSave outcome) {
    return outcome == PortSave::WriteFailed ? kWriteFailedError : kNumbersOnlyError;
}

}  // namespace norvane
