#include "ui/settings_file.h"

#include <boost/algorithm/string/trim.hpp>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <system_error>
#include <vector>

#include "link/param_map.h"

namespace norvane {
namespace {
// Settings files are tiny; anything larger is not ours and is left alone.
constexpr std::uintmax_t kMaxFileBytes = 1 << 20;

// One line of the file as it stands: its text and its own line end ("\r\n",
// "\n" or nothing on a last line without one), so a save can give every line
// back byte for byte.
struct Line {
    std::string text;
    std::string end;
};

std::optional<std::string> ReadAll(const std::string& path, bool& missing) {
    missing = false;
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        missing = true;
        return std::string();
    }
    if (error || !std::filesystem::is_regular_file(status)) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > kMaxFileBytes) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::vector<Line> SplitLines(const std::string& bytes) {
    std::vector<Line> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t feed = bytes.find('\n', pos);
        if (feed == std::string::npos) {
            lines.push_back({bytes.substr(pos), ""});
            break;
        }
        const bool crlf = feed > pos && bytes[feed - 1] == '\r';
        const std::size_t textEnd = crlf ? feed - 1 : feed;
        lines.push_back({bytes.substr(pos, textEnd - pos), crlf ? "\r\n" : "\n"});
        pos = feed + 1;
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

// Blank and comment lines at a section's end belong to what follows it.
bool IsContent(const std::string& line) {
    const std::string trimmed = boost::algorithm::trim_copy(line);
    return !trimmed.empty() && trimmed.front() != ';' && trimmed.front() != '#';
}

// Where a key line of section goes, or the key line itself: the first match wins.
struct Place {
    bool sectionFound = false;
    std::optional<std::size_t> keyLine;
    std::size_t insertAt = 0;  // after the section's last line that is neither blank nor a comment
};

Place Find(const std::vector<Line>& lines, const std::string& section, const std::string& key) {
    Place place;
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = SectionName(lines[i].text)) {
            if (inSection) break;  // a repeated section later in the file is not ours
            inSection = *name == section;
            if (inSection) {
                place.sectionFound = true;
                place.insertAt = i + 1;
            }
        } else if (inSection) {
            if (KeyOf(lines[i].text) == key) {
                place.keyLine = i;
                return place;
            }
            if (IsContent(lines[i].text)) place.insertAt = i + 1;
        }
    }
    return place;
}

// The line end the file already uses; a new file gets the voice client's own, CRLF.
std::string LineEndOf(const std::vector<Line>& lines) {
    for (const Line& line : lines) {
        if (!line.end.empty()) return line.end;
    }
    return "\r\n";
}

// Writes bytes to a new file beside path and renames it over path, so that a
// crash mid-write leaves the old file whole.
bool ReplaceFile(const std::string& path, const std::string& bytes, bool existed) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    std::random_device random;
    const fs::path temp =
        target.parent_path() / (target.filename().string() + ".tmp" + std::to_string(random() % 1000000));
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(temp, ignored);
            return false;
        }
    }
    std::error_code error;
    if (existed) fs::permissions(temp, fs::status(target, error).permissions(), error);
    fs::rename(temp, target, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return false;
    }
    return true;
}
}  // namespace

std::string ReadSettingText(const std::string& section, const std::string& key, const std::string& fallback,
                            const std::string& path) {
    bool missing = false;
    const std::optional<std::string> bytes = ReadAll(path, missing);
    if (!bytes) return fallback;
    const std::vector<Line> lines = SplitLines(*bytes);
    const Place place = Find(lines, section, key);
    if (!place.keyLine) return fallback;
    const std::string& text = lines[*place.keyLine].text;
    return boost::algorithm::trim_copy(text.substr(text.find('=') + 1));
}

int ReadSettingInt(const std::string& section, const std::string& key, int fallback, const std::string& path) {
    const std::string text = ReadSettingText(section, key, "", path);
    return text.empty() ? fallback : ParseNumber(text);
}

bool WriteSettingText(const std::string& section, const std::string& key, const std::string& value,
                      const std::string& path) {
    // A value with a line break would add lines of its own.
    if (value.find_first_of("\r\n") != std::string::npos) return false;
    bool missing = false;
    const std::optional<std::string> bytes = ReadAll(path, missing);
    if (!bytes) return false;  // unreadable: never replaced by a file that lost its content
    std::vector<Line> lines = SplitLines(*bytes);
    const std::string end = LineEndOf(lines);
    const Place place = Find(lines, section, key);
    if (place.keyLine) {
        // The key's own spelling and the blanks after "=" stay; the value is replaced.
        std::string& text = lines[*place.keyLine].text;
        const std::size_t eq = text.find('=');
        const std::size_t valueAt = text.find_first_not_of(" \t", eq + 1);
        text = text.substr(0, valueAt == std::string::npos ? eq + 1 : valueAt) + value;
    } else {
        std::size_t at = place.sectionFound ? place.insertAt : lines.size();
        if (at > 0 && lines[at - 1].end.empty()) lines[at - 1].end = end;
        std::vector<Line> added;
        if (!place.sectionFound) added.push_back({"[" + section + "]", end});
        added.push_back({key + "=" + value, end});
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    }
    std::string out;
    for (const Line& line : lines) out += line.text + line.end;
    return ReplaceFile(path, out, !missing);
}

}  // namespace norvane
