#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zentrova::testing {

// A private folder (mode 0700) under $TMPDIR, else /tmp, removed with everything in it. Its
// path is ASCII unless TMPDIR is not, so the CP932 and the native form are the same. Path() is
// empty when the folder could not be made.
class TempFolder {
public:
    // inside (optional): a folder path made within the private folder, which then stands for the
    // whole; a home whose name CP932 cannot hold, for example.
    explicit TempFolder(const std::string& inside = "") {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/zentrova-test-XXXXXX";
        if (!mkdtemp(pattern.data())) return;
        root_ = pattern;
        const std::string path = inside.empty() ? root_ : root_ + "/" + inside;
        std::error_code failed;
        std::filesystem::create_directories(path, failed);
        if (!failed) path_ = path;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!root_.empty()) std::filesystem::remove_all(root_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& Path() const { return path_; }

    void Write(const std::string& name, const std::string& text) const {
        std::ofstream(*this / name, std::ios::binary | std::ios::trunc) << text;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(*this / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool Exists(const std::string& name) const {
        return std::filesystem::exists(std::filesystem::symlink_status(*this / name));
    }

private:
    std::string root_;
    std::string path_;
};

}  // namespace zentrova::testing
