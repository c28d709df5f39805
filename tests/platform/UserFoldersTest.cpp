#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "PlatformTestSupport.h"
#include "platform/UserFolders.h"
#include "text/Encoding.h"
#include "text/Literal.h"

namespace zentrova::platform {
namespace {

using testing::ModeOf;
using testing::WriteFile;

class UserFoldersTest : public testing::UserFoldersFixture {};

TEST_F(UserFoldersTest, DataFolderIsMadePrivateAndReturnedAsTheSystemsPath) {
    struct Case {
        const char* what;
        std::string dataHome;  // empty: XDG_DATA_HOME unset, HOME below the root
        std::string expected;  // native, relative to the root
    } cases[] = {
        {"xdg data home", "data", "data/Brindleco/Zentrova"},
        {"japanese name", "データ", "データ/Brindleco/Zentrova"},
        {"name CP932 cannot hold", "é/データ", "é/データ/Brindleco/Zentrova"},
        {"home default", "", "home/.local/share/Brindleco/Zentrova"},
    };
    for (const Case& c : cases) {
        if (c.dataHome.empty()) {
            unsetenv("XDG_DATA_HOME");
            setenv("HOME", (Root() + "/home").c_str(), 1);
        } else {
            setenv("XDG_DATA_HOME", (Root() + "/" + c.dataHome).c_str(), 1);
        }
        std::string error;
        std::optional<std::string> folder = UserDataFolder(&error);
        ASSERT_TRUE(folder) << c.what << ": " << error;
        std::string native = Root() + "/" + c.expected;
        EXPECT_EQ(*folder, native) << c.what << ": the system's bytes, unconverted";
        EXPECT_EQ(ModeOf(native), 0700u) << c.what;
        EXPECT_EQ(ModeOf(native.substr(0, native.rfind('/'))), 0700u) << c.what;
        // Asking again finds the folder there.
        EXPECT_EQ(UserDataFolder(), folder) << c.what;
    }
}

TEST_F(UserFoldersTest, DataFolderThatCannotBeMadeSaysWhy) {
    WriteFile(Root() + "/data/Brindleco", "a file in the way");
    std::string error;
    EXPECT_FALSE(UserDataFolder(&error));
    EXPECT_NE(error.find(Root() + "/data/Brindleco"), std::string::npos) << error;
}

TEST_F(UserFoldersTest, ConfigFolderFollowsXdgConfigHome) {
    // UseConfig sets the variable, so it must run before ConfigFolder reads it; as two
    // arguments of one call their order would be the compiler's choice.
    const std::string expected = UseConfig("elsewhere");
    EXPECT_EQ(ConfigFolder(), expected);
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", (Root() + "/home").c_str(), 1);
    EXPECT_EQ(ConfigFolder(), Root() + "/home/.config/Brindleco");
}

}  // namespace
}  // namespace zentrova::platform
