// A work folder that is not the user's alone: another user who may write into it plants a pending
// mail in the outbox; the user's notifier must never send it.
#include <sys/stat.h>

#include <algorithm>
#include <iostream>

#include "engine/EngineFixture.h"
#include "outbox/OutboxFile.h"
#include "support/OtherUser.h"

namespace zentrova::testing {
namespace {

class WorkFolderEngineTest : public EngineFixture {
protected:
    // A pending mail, due now, to an address of the planter's choosing.
    void PlantMail(uint32_t id) const {
        OutboxMail m;
        m.Id = id;
        m.Label = "planted";
        m.To = "attacker@example.com";
        m.Subject = "planted";
        m.Body = "\"x\"";
        m.MailState = OutboxMail::State::Pending;
        m.Queued = m.NextTry = ToWallSeconds(clock_.Now());
        std::ofstream(work_ + "/" + outbox::FileName(id), std::ios::binary) << outbox::Serialize(m);
    }
};

TEST_F(WorkFolderEngineTest, APlantedMailIsSentFromNoFolderThatOthersMayWriteOrOwn) {
    const struct {
        const char* name;
        mode_t mode;
        bool anotherUsers;
        int sent;  // the private folder shows that a pending mail there does go out
    } cases[] = {
        {"private", 0700, false, 1},
        {"shared with the sticky bit", 01777, false, 0},
        {"group-writable", 0770, false, 0},
        {"another user's", 0755, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(work_);
        std::filesystem::create_directories(work_);
        PlantMail(7);
        chmod(work_.c_str(), c.mode);
        if (c.anotherUsers && !GiveToAnotherUser(work_)) {
            std::cout << "[  SKIPPED ] " << c.name << ": " << WhyNoOtherUser() << "\n";
            continue;
        }
        const int before = MailsStarted();
        Open();
        // Started all the same when asked about the folder: even then nothing goes out.
        if (c.sent == 0) prompts_.QueueOkCancel(true);
        Start();
        TickAndDeliver(3);

        EXPECT_EQ(MailsStarted() - before, c.sent);
        const std::vector<std::string> log = LogMessages();
        const bool held = std::any_of(log.begin(), log.end(), [&](const std::string& line) {
            return line.find("通知保留") == 0 && line.find(work_) != std::string::npos;
        });
        EXPECT_EQ(held, c.sent == 0);
        Close();
        if (c.anotherUsers) {
            EXPECT_EQ(chown(work_.c_str(), geteuid(), getegid()), 0);
        }
        chmod(work_.c_str(), 0700);
    }
}

}  // namespace
}  // namespace zentrova::testing
