// A fresh directory under the system's temp folder, removed with everything in
// it when the object goes away.
#pragma once

#include <string>

namespace norvane::testkit {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "norvane-e2e-");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    bool Valid() const { return !path_.empty(); }
    // Writes a file inside the directory; false when it cannot be written.
    bool WriteFile(const std::string& name, const std::string& content) const;

private:
    std::string path_;
};

}  // namespace norvane::testkit
