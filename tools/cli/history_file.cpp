/*
 * Stores typed lines in a text file, one to a line. Loading and appending both go through
 * OpenFile, which checks the descriptor it got before handing it out, and trimming loads first.
 * When such a check or an append fails, GiveUp empties path_; an empty path is turned away at the
 * start, so later calls do nothing and the note is not repeated.
 */
#include "cli/history_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace norvane::cli {
namespace {

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
constexpr std::size_t kReadLimit = 4 << 20;  // a history file is small; more is no history of ours

// A write may take only part of the bytes, so the rest is offered again from done on. A result of
// 0 counts as failure, or the loop might never end.
bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string DefaultHistoryPath() {
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] != '\0' ? std::string(home) + "/.norvane_cli_history" : std::string();
}

HistoryFile::HistoryFile(std::string path, Note note) : path_(std::move(path)), note_(std::move(note)) {}

// The note is built first because it needs path_, which is then cleared.
void HistoryFile::GiveUp(const std::string& why) {
    if (note_) note_("no history is kept in " + path_ + ": " + why);
    path_.clear();
}

// O_NOFOLLOW: a symbolic link in the file's place is refused, not followed
// to wherever it points. The file is tightened to 0600 whenever it is opened.
int HistoryFile::OpenFile(int flags) {
    if (path_.empty()) return -1;
    // O_NONBLOCK keeps the open from hanging on a FIFO with no writer; the plain-file test below
    // then turns it away.
    const int fd = ::open(path_.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, kOwnerOnly);
    if (fd < 0) {
        // A missing file is no reason to give up when it was opened only for reading: the first
        // append creates it.
        if (errno == ELOOP) {
            GiveUp("it is a symbolic link, which is not followed");
        } else if (errno != ENOENT || (flags & O_CREAT) != 0) {
            GiveUp(std::strerror(errno));
        }
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        GiveUp("it is not a plain file");
        return -1;
    }
    // Taken from the open descriptor, so the file tightened is the very one used afterwards.
    if ((info.st_mode & 07777) != kOwnerOnly && ::fchmod(fd, kOwnerOnly) != 0) {
        // The text is taken before close, which may change errno.
        const std::string why = std::strerror(errno);
        ::close(fd);
        GiveUp("it cannot be made readable by its owner alone (" + why + ")");
        return -1;
    }
    return fd;
}

std::vector<std::string> HistoryFile::Load() {
    std::vector<std::string> lines;
    const int fd = OpenFile(O_RDONLY);
    if (fd < 0) return lines;
    std::string text;
    char buffer[65536];
    for (ssize_t n; text.size() < kReadLimit && (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        // Empty lines are skipped: "a\n\nb\n" gives "a" and "b".
        if (end > start) lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

void HistoryFile::Append(const std::string& line) {
    // A line break inside would come back from Load as two entries.
    if (line.empty() || line.find('\n') != std::string::npos) return;
    const int fd = OpenFile(O_WRONLY | O_CREAT | O_APPEND);
    if (fd < 0) return;
    if (!WriteAll(fd, line + "\n")) GiveUp(std::strerror(errno));
    ::close(fd);
}

void HistoryFile::Trim(std::size_t keep) {
    std::vector<std::string> lines = Load();
    // Load may itself have given up, which leaves no path to write to.
    if (lines.size() <= keep || path_.empty()) return;
    // With 1003 lines and keep 1000, the first 3 go.
    lines.erase(lines.begin(), lines.end() - static_cast<long>(keep));
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    // Written beside it and renamed over it: a reader never sees half a file,
    // and a link put in its place meanwhile is replaced, not followed.
    const std::string temporary = path_ + ".new-" + std::to_string(::getpid());
    // O_EXCL refuses a name that already exists; the history then stays as it was.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kOwnerOnly);
    if (fd < 0) return;
    const bool written = WriteAll(fd, text) && ::fchmod(fd, kOwnerOnly) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), path_.c_str()) != 0) ::unlink(temporary.c_str());
}

}  // namespace norvane::cli
