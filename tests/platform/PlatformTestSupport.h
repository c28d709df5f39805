#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "support/TempFolder.h"

namespace zentrova::platform::testing {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteFile(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

inline unsigned ModeOf(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

// Each test gets its own XDG folders under a temporary root, and a umask of 0, so that the
// modes seen are the program's own choice. The environment is put back afterwards.
class UserFoldersFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(root_.Path().empty());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            saved_[Index(name)] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        UseConfig("config");
        setenv("XDG_DATA_HOME", (Root() + "/data").c_str(), 1);
        oldUmask_ = umask(0);
    }
    void TearDown() override {
        umask(oldUmask_);
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "HOME"}) {
            const auto& value = saved_[Index(name)];
            if (value) {
                setenv(name, value->c_str(), 1);
            } else {
                unsetenv(name);
            }
        }
    }

    std::string Root() const { return root_.Path(); }
    // Points XDG_CONFIG_HOME at a folder below the root; returns the profile's folder.
    std::string UseConfig(const std::string& name) {
        setenv("XDG_CONFIG_HOME", (Root() + "/" + name).c_str(), 1);
        return Root() + "/" + name + "/Brindleco";
    }

private:
    static int Index(const std::string& name) {
        return name == "XDG_CONFIG_HOME" ? 0 : name == "XDG_DATA_HOME" ? 1 : 2;
    }
    zentrova::testing::TempFolder root_;
    std::optional<std::string> saved_[3];
    mode_t oldUmask_ = 022;
};

}  // namespace zentrova::platform::testing
