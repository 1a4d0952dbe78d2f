#include "ui/settings_file.h"

#include <boost/algorithm/string/trim.hpp>
#include <fstream>
#include <optional>
#include <vector>

#include "link/param_map.h"

namespace norvane {
namespace {
// Settings files are tiny; anything larger is not ours.
constexpr std::size_t kMaxLines = 10000;

std::vector<std::string> ReadLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (lines.size() < kMaxLines && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

std::optional<std::string> SectionName(const std::string& line) {
    const std::string trimmed = boost::algorithm::trim_copy(line);
    if (trimmed.size() < 2 || trimmed.front() != '[' || trimmed.back() != ']') return std::nullopt;
    return boost::algorithm::trim_copy(trimmed.substr(1, trimmed.size() - 2));
}

std::optional<std::string> KeyOf(const std::string& line) {
    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) return std::nullopt;
    return boost::algorithm::trim_copy(line.substr(0, eq));
}
}  // namespace

std::string ReadSettingText(const std::string& section, const std::string& key, const std::string& fallback,
                            const std::string& path) {
    bool inSection = false;
    for (const std::string& line : ReadLines(path)) {
        if (const auto name = SectionName(line)) {
            inSection = *name == section;
        } else if (inSection && KeyOf(line) == key) {
            return boost::algorithm::trim_copy(line.substr(line.find('=') + 1));
        }
    }
    return fallback;
}

int ReadSettingInt(const std::string& section, const std::string& key, int fallback, const std::string& path) {
    const std::string text = ReadSettingText(section, key, "", path);
    return text.empty() ? fallback : ParseNumber(text);
}

bool WriteSettingText(const std::string& section, const std::string& key, const std::string& value,
                      const std::string& path) {
    std::vector<std::string> lines = ReadLines(path);
    bool inSection = false;
    bool written = false;
    std::size_t sectionEnd = lines.size();
    bool sectionFound = false;
    for (std::size_t i = 0; i < lines.size() && !written; ++i) {
        if (const auto name = SectionName(lines[i])) {
            if (inSection) sectionEnd = i;
            inSection = *name == section;
            if (inSection) sectionFound = true;
        } else if (inSection && KeyOf(lines[i]) == key) {
            lines[i] = key + "=" + value;
            written = true;
        }
    }
    if (!written) {
        if (!sectionFound) {
            lines.push_back("[" + section + "]");
            sectionEnd = lines.size();
        } else if (inSection) {
            sectionEnd = lines.size();
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), key + "=" + value);
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << "\r\n";
    return static_cast<bool>(out);
}

}  // namespace norvane
