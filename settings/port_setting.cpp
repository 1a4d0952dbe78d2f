#include "settings/port_setting.h"

#include <cctype>
#include <limits>

#include "settings/settings_file.h"
#include "state/number_text.h"
#include "state/utf8.h"

namespace norvane {
namespace {
struct Decimal {
    bool negative = false;
    std::string digits;  // at least one
};

// White space around it, an optional sign when allowed, then digits only.
std::optional<Decimal> SplitDecimal(const std::string& text, bool signAllowed) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsCSpace(text[begin])) ++begin;
    while (end > begin && IsCSpace(text[end - 1])) --end;
    Decimal decimal;
    if (signAllowed && begin < end && (text[begin] == '+' || text[begin] == '-')) {
        decimal.negative = text[begin] == '-';
        ++begin;
    }
    if (begin == end) return std::nullopt;
    for (std::size_t i = begin; i < end; ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) return std::nullopt;
    }
    decimal.digits = text.substr(begin, end - begin);
    return decimal;
}

// The number if it is at most limit.
std::optional<std::int64_t> ValueUpTo(const std::string& digits, std::int64_t limit) {
    std::int64_t value = 0;
    for (const char digit : digits) {
        value = value * 10 + (digit - '0');
        if (value > limit) return std::nullopt;
    }
    return value;
}

std::optional<std::uint16_t> PortOf(const Decimal& decimal) {
    const std::optional<std::int64_t> value = ValueUpTo(decimal.digits, std::numeric_limits<std::uint16_t>::max());
    if (decimal.negative || !value || *value == 0) return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}
}  // namespace

std::optional<std::uint16_t> ParseLinkPort(const std::string& text) {
    const std::optional<Decimal> decimal = SplitDecimal(text, false);
    if (!decimal) return std::nullopt;
    return PortOf(*decimal);
}

std::string UnusablePortNotice(const std::string& value, const std::string& file) {
    // A hand-edited value may be long or hold control bytes: the message
    // stays one short line.
    constexpr std::size_t kShownBytes = 40;
    std::string shown;
    for (const char c : value) shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    if (shown.size() > kShownBytes) shown = CutAtWholeCharacter(shown, kShownBytes) + "...";
    return "*PORT* The link port \"" + shown + "\" in " + file +
           " is not a number from 1 to 65535; the link listens on " + std::to_string(kDefaultPort);
}

std::string ReadPortText(const std::string& path) {
    return ReadSettingText(kSettingsSection, kPortKey, std::to_string(kDefaultPort), path);
}

std::string PortForDialog(const std::string& path) {
    // A decimal, also one too long for any port, is shown as the file holds
    // it, so the user sees what is there; other text is read as a number.
    const std::string text = ReadSettingText(kSettingsSection, kPortKey, "", path);
    if (text.empty()) return std::to_string(kDefaultPort);
    if (SplitDecimal(text, true)) return text;
    return std::to_string(ReadSettingInt(kSettingsSection, kPortKey, kDefaultPort, path));
}

PortSaveResult SavePortText(const std::string& fieldText, const std::string& path) {
    const std::optional<Decimal> decimal = SplitDecimal(fieldText, true);
    if (!decimal) return {PortSave::NotANumber, kNumbersOnlyError};
    const std::optional<std::uint16_t> port = PortOf(*decimal);
    if (!port) return {PortSave::OutOfRange, kPortRangeError};
    SettingsWriteFailure failure;
    if (!WriteSettingText(kSettingsSection, kPortKey, std::to_string(*port), path, failure)) {
        // Where and why, each on a line of its own, so that a long folder
        // name is still seen whole.
        return {PortSave::WriteFailed, std::string(kWriteFailedError) + "\n" + failure.file + "\n" + failure.reason};
    }
    return {PortSave::Saved, ""};
}

}  // namespace norvane
