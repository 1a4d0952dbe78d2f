#include "settings/settings_file.h"

#include <boost/algorithm/string/predicate.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <system_error>
#include <vector>

#include "settings/settings_encoding.h"
#include "state/number_text.h"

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

namespace fs = std::filesystem;

std::string Reason(std::error_code error) {
    std::string text = error ? error.message() : std::make_error_code(std::errc::io_error).message();
    boost::algorithm::trim(text);  // some systems end their messages with a line break
    return text;
}

// The reason of the file call that failed last, from errno.
std::string LastCallReason() { return Reason(std::error_code(errno != 0 ? errno : EIO, std::generic_category())); }

// What a path that is no regular file is, for a person: the system's reason
// where it has one.
std::string NotAFileReason(fs::file_type type) {
    switch (type) {
        case fs::file_type::directory: return Reason(std::make_error_code(std::errc::is_a_directory));
        case fs::file_type::fifo: return "it is a FIFO (named pipe), not a file";
        case fs::file_type::socket: return "it is a socket, not a file";
        case fs::file_type::block:
        case fs::file_type::character: return "it is a device, not a file";
        default: return "it is not a regular file";
    }
}

std::optional<std::string> ReadAll(const fs::path& path, bool& missing, std::string& reason) {
    missing = false;
    std::error_code error;
    // The type is checked before the file is opened: opening a FIFO would
    // wait for a writer, and the host with it.
    const auto status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) {
        missing = true;
        return std::string();
    }
    if (error) {
        reason = Reason(error);
        return std::nullopt;
    }
    if (!fs::is_regular_file(status)) {
        reason = NotAFileReason(status.type());
        return std::nullopt;
    }
    const std::uintmax_t size = fs::file_size(path, error);
    if (error) {
        reason = Reason(error);
        return std::nullopt;
    }
    if (size > kMaxFileBytes) {
        reason = Reason(std::make_error_code(std::errc::file_too_large)) + " (" + std::to_string(size) +
                 " bytes, at most " + std::to_string(kMaxFileBytes) + ")";
        return std::nullopt;
    }
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        reason = LastCallReason();
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        reason = LastCallReason();
        return std::nullopt;
    }
    return bytes;
}

// A missing file that is a symbolic link: it leads nowhere.
std::optional<std::string> DanglingLinkReason(const fs::path& path) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(path, error)) || error) return std::nullopt;
    const fs::path target = fs::read_symlink(path, error);
    return Reason(std::make_error_code(std::errc::no_such_file_or_directory)) + " (a symbolic link to " +
           (error ? std::string("a file") : target.string()) + ")";
}

// The text of the file, decoded; nothing when it cannot be read, and then
// why in reason (empty for a file that is simply not there).
std::optional<std::string> ReadText(const std::string& path, std::string& reason) {
    bool missing = false;
    const std::optional<std::string> bytes = ReadAll(path, missing, reason);
    if (!bytes) return std::nullopt;
    if (missing) {
        if (auto dangling = DanglingLinkReason(path)) reason = *dangling;
        return std::nullopt;
    }
    return DecodeSettingsBytes(*bytes).utf8;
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

// Why a file's text may hide the section or its keys: NUL bytes (a file
// saved as UTF-16 without its mark, a damaged file) or a section header
// without its "]". Empty when there is neither.
std::string HiddenKeyReason(const std::vector<Line>& lines, const std::string& section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].text.find('\0') != std::string::npos) {
            return "it holds NUL bytes (line " + std::to_string(i + 1) + ") where section [" + section +
                   "] is looked for";
        }
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string trimmed = boost::algorithm::trim_copy(lines[i].text);
        if (!trimmed.empty() && trimmed.front() == '[' && !SectionName(trimmed)) {
            return "the section header on line " + std::to_string(i + 1) + " does not end with \"]\"";
        }
    }
    return "";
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
            inSection = boost::algorithm::iequals(*name, section);
            if (inSection) {
                place.sectionFound = true;
                place.insertAt = i + 1;
            }
        } else if (inSection) {
            const std::optional<std::string> keyName = KeyOf(lines[i].text);
            if (keyName && boost::algorithm::iequals(*keyName, key)) {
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

// The file a save writes: a symbolic link's target, followed link by link, so
// that the link stays and its target gets the new value.
std::optional<fs::path> FollowLinks(const fs::path& path, std::string& reason) {
    constexpr int kMaxLinks = 40;
    fs::path at = path;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        std::error_code error;
        const auto status = fs::symlink_status(at, error);
        if (error && status.type() != fs::file_type::not_found) {
            reason = Reason(error);
            return std::nullopt;
        }
        if (!fs::is_symlink(status)) return at;
        const fs::path target = fs::read_symlink(at, error);
        if (error) {
            reason = Reason(error);
            return std::nullopt;
        }
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    reason = Reason(std::make_error_code(std::errc::too_many_symbolic_link_levels));
    return std::nullopt;
}

// A file nobody may write (no write bit, Windows' read-only attribute) is
// refused also for an administrator, whom the system would let write it.
bool IsReadOnly(const fs::path& path) {
    std::error_code error;
    const fs::perms mode = fs::status(path, error).permissions();
    if (error || mode == fs::perms::unknown) return false;
    const fs::perms anyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    return (mode & anyWrite) == fs::perms::none;
}

bool WriteAll(std::ofstream& out, const std::string& bytes, std::string& reason) {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (out) return true;
    reason = LastCallReason();
    return false;
}

bool OpenForWriting(std::ofstream& out, const fs::path& path, std::string& reason) {
    errno = 0;
    out.open(path, std::ios::binary | std::ios::trunc);
    if (out) return true;
    reason = LastCallReason();
    return false;
}

// Writes bytes to a new file beside path and renames it over path, so that a
// crash mid-write leaves the old file whole. Where no new file can be made
// beside it (a folder the user may not write, holding a file the user may),
// the file itself is rewritten.
bool ReplaceFile(const fs::path& target, const std::string& bytes, bool existed, std::string& reason) {
    std::random_device random;
    const fs::path temp =
        target.parent_path() / (target.filename().string() + ".tmp" + std::to_string(random() % 1000000));
    std::ofstream out;
    if (!OpenForWriting(out, temp, reason)) {
        std::ofstream inPlace;
        return OpenForWriting(inPlace, target, reason) && WriteAll(inPlace, bytes, reason);
    }
    std::error_code ignored;
    if (!WriteAll(out, bytes, reason)) {
        fs::remove(temp, ignored);
        return false;
    }
    std::error_code error;
    if (existed) fs::permissions(temp, fs::status(target, error).permissions(), error);
    fs::rename(temp, target, error);
    if (error) {
        reason = Reason(error);
        fs::remove(temp, ignored);
        return false;
    }
    return true;
}
}  // namespace

std::string ReadSettingText(const std::string& section, const std::string& key, const std::string& fallback,
                            const std::string& path) {
    SettingsReadFailure ignored;
    return ReadSettingText(section, key, fallback, path, ignored);
}

std::string ReadSettingText(const std::string& section, const std::string& key, const std::string& fallback,
                            const std::string& path, SettingsReadFailure& failure) {
    failure = SettingsReadFailure{SettingsFullPath(path), ""};
    const std::optional<std::string> text = ReadText(path, failure.reason);
    if (!text) return fallback;
    const std::vector<Line> lines = SplitLines(*text);
    const Place place = Find(lines, section, key);
    if (place.keyLine) {
        const std::string& line = lines[*place.keyLine].text;
        return boost::algorithm::trim_copy(line.substr(line.find('=') + 1));
    }
    // A key that is not there is no fault, unless something in the file may
    // be hiding it.
    failure.reason = HiddenKeyReason(lines, section);
    return fallback;
}

int ReadSettingInt(const std::string& section, const std::string& key, int fallback, const std::string& path) {
    const std::string text = ReadSettingText(section, key, "", path);
    return text.empty() ? fallback : ParseNumber(text);
}

bool WriteSettingText(const std::string& section, const std::string& key, const std::string& value,
                      const std::string& path) {
    SettingsWriteFailure ignored;
    return WriteSettingText(section, key, value, path, ignored);
}

bool WriteSettingText(const std::string& section, const std::string& key, const std::string& value,
                      const std::string& path, SettingsWriteFailure& failure) {
    failure = SettingsWriteFailure{SettingsFullPath(path), ""};
    // A value with a line break would add lines of its own.
    if (value.find_first_of("\r\n") != std::string::npos) {
        failure.reason = Reason(std::make_error_code(std::errc::invalid_argument));
        return false;
    }
    const std::optional<fs::path> target = FollowLinks(path, failure.reason);
    if (!target) return false;
    failure.file = SettingsFullPath(target->string());
    bool missing = false;
    const std::optional<std::string> bytes = ReadAll(*target, missing, failure.reason);
    if (!bytes) return false;  // unreadable: never replaced by a file that lost its content
    if (!missing && IsReadOnly(*target)) {
        failure.reason = Reason(std::make_error_code(std::errc::permission_denied));
        return false;
    }
    SettingsText text = DecodeSettingsBytes(*bytes);
    std::vector<Line> lines = SplitLines(text.utf8);
    const std::string end = LineEndOf(lines);
    const Place place = Find(lines, section, key);
    if (place.keyLine) {
        // The key's own spelling and the blanks after "=" stay; the value is replaced.
        std::string& line = lines[*place.keyLine].text;
        const std::size_t eq = line.find('=');
        const std::size_t valueAt = line.find_first_not_of(" \t", eq + 1);
        line = line.substr(0, valueAt == std::string::npos ? eq + 1 : valueAt) + value;
    } else {
        std::size_t at = place.sectionFound ? place.insertAt : lines.size();
        if (at > 0 && lines[at - 1].end.empty()) lines[at - 1].end = end;
        std::vector<Line> added;
        if (!place.sectionFound) added.push_back({"[" + section + "]", end});
        added.push_back({key + "=" + value, end});
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    }
    text.utf8.clear();
    for (const Line& line : lines) text.utf8 += line.text + line.end;
    return ReplaceFile(*target, EncodeSettingsText(text), !missing, failure.reason);
}

std::string SettingsFullPath(const std::string& path) {
    std::error_code error;
    const fs::path full = fs::absolute(path, error);
    return error ? path : full.lexically_normal().string();
}

}  // namespace norvane
