// The interactive prompt's history file (POSIX): readable by the user alone,
// and never written through a symbolic link or into anything but a file.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace norvane::cli {

class HistoryFile {
public:
    using Note = std::function<void(const std::string&)>;
    // An empty path keeps no history. Notes are said once each run.
    HistoryFile(std::string path, Note note);

    // The lines kept, oldest first; an existing file is tightened to 0600.
    std::vector<std::string> Load();
    // Adds one line (created with mode 0600, kept at it).
    void Append(const std::string& line);
    // Keeps the last `keep` lines only.
    void Trim(std::size_t keep);

    bool Kept() const { return !path_.empty(); }

private:
    int OpenFile(int flags);
    void GiveUp(const std::string& why);

    std::string path_;
    Note note_;
};

// ~/.norvane_cli_history, or empty without HOME.
std::string DefaultHistoryPath();

}  // namespace norvane::cli
