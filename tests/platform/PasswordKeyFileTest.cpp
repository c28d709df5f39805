/*
 * Checks LoadOrCreatePasswordKey, which takes a key file path and returns a KeyFileResult holding
 * a state (Created, Read, Malformed or Failed), the key text and an error message. Each test runs
 * in the fixture's own temporary root with a umask of 0, so the modes it checks are the ones the
 * function sets itself. The tests cover a first creation and later reuse, checks on a file that
 * already exists, tightening of loose permissions, failures that name the path, and concurrent
 * creators that must settle on one key.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "PlatformTestSupport.h"
#include "platform/PasswordKeyFile.h"
#include "settings/Settings.h"

namespace zentrova::platform {
namespace {

using testing::ModeOf;
using testing::ReadFile;
using testing::WriteFile;

class PasswordKeyFileTest : public testing::UserFoldersFixture {
protected:
    // The key sits directly in the root, which the first test expects to exist already, so making
    // the key needs no new folder.
    std::string Path() const { return Root() + "/Zentrova.key"; }
};

TEST_F(PasswordKeyFileTest, MakesAPrivateRandomKeyOnceThenReadsIt) {
    KeyFileResult first = LoadOrCreatePasswordKey(Path());
    ASSERT_EQ(first.state, KeyFileState::Created) << first.error;
    EXPECT_TRUE(IsPasswordKey(first.key)) << first.key;
    // A generated key has no blanks, although a key read from a file may contain them.
    EXPECT_EQ(first.key.find(' '), std::string::npos);
    EXPECT_EQ(ReadFile(Path()), first.key);
    // The fixture's umask is 0, so 0600 here is the mode the function asked for.
    EXPECT_EQ(ModeOf(Path()), 0600u);

    KeyFileResult second = LoadOrCreatePasswordKey(Path());
    EXPECT_EQ(second.state, KeyFileState::Read);
    EXPECT_EQ(second.key, first.key);

    // Another installation gets another key.
    std::filesystem::remove(Path());
    // Removing the file makes the next call create a new key, and the two created keys must
    // differ.
    EXPECT_NE(LoadOrCreatePasswordKey(Path()).key, first.key);
}

// A valid file holds exactly sixteen printable ASCII characters, optionally followed by one line
// feed that is dropped. For example, "0123456789ABCDEF\r\n" leaves a carriage return as a
// seventeenth byte, and the "not ASCII" row is fourteen digits plus two UTF-8 bytes, sixteen bytes
// in all, yet it is still malformed.
TEST_F(PasswordKeyFileTest, ChecksTheFileItFinds) {
    struct Case {
        const char* what;
        std::string content;
        KeyFileState state;
        std::string key;
    } cases[] = {
        {"sixteen characters", "0123456789ABCDEF", KeyFileState::Read, "0123456789ABCDEF"},
        {"with a line feed", "0123456789ABCDEF\n", KeyFileState::Read, "0123456789ABCDEF"},
        {"blanks are printable", "a b c d e f g h ", KeyFileState::Read, "a b c d e f g h "},
        {"empty", "", KeyFileState::Malformed, ""},
        {"too short", "0123456789ABCDE", KeyFileState::Malformed, ""},
        {"too long", "0123456789ABCDEFG", KeyFileState::Malformed, ""},
        {"two line feeds", "0123456789ABCDEF\n\n", KeyFileState::Malformed, ""},
        {"carriage return", "0123456789ABCDEF\r\n", KeyFileState::Malformed, ""},
        {"control character", "0123456789ABCDE\t", KeyFileState::Malformed, ""},
        {"not ASCII", "0123456789ABCD\xC3\xA9", KeyFileState::Malformed, ""},
    };
    for (const Case& c : cases) {
        // WriteFile truncates the file, so each case sees only its own content.
        WriteFile(Path(), c.content);
        KeyFileResult result = LoadOrCreatePasswordKey(Path());
        EXPECT_EQ(result.state, c.state) << c.what;
        EXPECT_EQ(result.key, c.key) << c.what;
        // The error is empty exactly when the state is Read.
        EXPECT_EQ(result.error.empty(), c.state == KeyFileState::Read) << c.what;
        // A malformed file is reported, never replaced by a new key.
        EXPECT_EQ(ReadFile(Path()), c.content) << c.what;
    }
}

TEST_F(PasswordKeyFileTest, KeyReadableByOthersIsMadePrivate) {
    WriteFile(Path(), "0123456789ABCDEF");
    // An existing key that others can read is still accepted, and its mode is narrowed to 0600.
    chmod(Path().c_str(), 0644);
    EXPECT_EQ(LoadOrCreatePasswordKey(Path()).state, KeyFileState::Read);
    EXPECT_EQ(ModeOf(Path()), 0600u);
}

TEST_F(PasswordKeyFileTest, FailuresSayWhy) {
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"missing folder", Root() + "/missing/Zentrova.key"},
        {"folder in the way", Root()},
    };
    for (const Case& c : cases) {
        KeyFileResult result = LoadOrCreatePasswordKey(c.path);
        EXPECT_EQ(result.state, KeyFileState::Failed) << c.what;
        EXPECT_TRUE(result.key.empty()) << c.what;
        EXPECT_NE(result.error.find(c.path), std::string::npos) << c.what << ": " << result.error;
    }
}

// In each round, eight threads call the function on a new path at the same time. Exactly one of
// them may create the key, every thread must return that same key, and the file must hold it.
TEST_F(PasswordKeyFileTest, RacingCreatorsAllGetTheSameKey) {
    constexpr int kRounds = 20, kThreads = 8;
    for (int round = 0; round < kRounds; ++round) {
        std::string path = Root() + "/race" + std::to_string(round) + ".key";
        std::vector<KeyFileResult> results(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            // The thread index is captured by value because the loop changes it. Each thread
            // writes only its own slot in results.
            threads.emplace_back([&, t] { results[t] = LoadOrCreatePasswordKey(path); });
        }
        for (auto& t : threads) t.join();
        int created = 0;
        for (const KeyFileResult& r : results) {
            ASSERT_TRUE(r.state == KeyFileState::Read || r.state == KeyFileState::Created)
                << r.error;
            EXPECT_EQ(r.key, results[0].key);
            // The comparison gives 0 or 1, so this counts the creators.
            created += r.state == KeyFileState::Created;
        }
        EXPECT_EQ(created, 1);
        EXPECT_EQ(ReadFile(path), results[0].key);
    }
    // No temporary files are left behind.
    for (const auto& entry : std::filesystem::directory_iterator(Root())) {
        // Only .key files may remain in the root; an entry with any other extension fails the
        // check.
        EXPECT_EQ(entry.path().extension(), ".key") << entry.path();
    }
}

}  // namespace
}  // namespace zentrova::platform
