// A fresh, empty directory of the test's own under the system's temporary
// directory, removed with everything in it at the end; portable, so the unit
// tests run on Windows too.
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace norvane::test {

class ScratchDir {
public:
    explicit ScratchDir(const char* prefix) {
        namespace fs = std::filesystem;
        std::random_device random;
        std::error_code error;
        const fs::path base = fs::temp_directory_path(error);
        for (int attempt = 0; attempt < 100 && path_.empty() && !error; ++attempt) {
            const fs::path candidate = base / (std::string(prefix) + std::to_string(random()));
            if (fs::create_directory(candidate, error)) path_ = candidate.string();
        }
    }
    ~ScratchDir() {
        if (path_.empty()) return;
        namespace fs = std::filesystem;
        std::error_code ignored;
        // A test may have taken the write right away.
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Empty when no directory could be made.
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace norvane::test
