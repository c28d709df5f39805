/*
 * Tests Outbox, the on-disk queue of outgoing mails, where each mail has an id and its own file in
 * the folder. Add or AddFailed writes a mail, MarkInFlight and Finish carry it through one try,
 * NextDue picks the mail to send, and Load rebuilds the queue from the files after a restart.
 * MarkInFlight must come before Finish for the same id. A FakeClock drives time in the tests. They
 * check both the in-memory state and what a fresh Outbox reads back, including how foreign,
 * damaged or unreadable files are refused.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "os/FileError.h"
#include "outbox/Outbox.h"
#include "outbox/OutboxFile.h"
#include "support/FakeClock.h"
#include "support/OtherUser.h"
#include "support/TempFolder.h"
#include "text/Literal.h"

namespace zentrova::testing {
namespace {

using State = OutboxMail::State;

class OutboxTest : public ::testing::Test {
protected:
    // An empty dir_ would mean no temporary folder was made; stopping here keeps the test out of
    // any other folder.
    void SetUp() override { ASSERT_FALSE(dir_.empty()); }

    static OutboxMail Mail(const std::string& subject) {
        OutboxMail m;
        m.Label = "04/02 10:00 " + subject;
        m.To = "to@example.com";
        m.Subject = subject;
        m.Body = "\"line 1\" & VbCrLf & \"line 2\"";
        return m;
    }
    WallSeconds Now() const { return ToWallSeconds(clock_.Now()); }
    std::string FileOf(uint32_t id) const { return dir_ + "/" + outbox::FileName(id); }

    FakeClock clock_{2008, 4, 2, 10, 0};
    TempFolder folder_;
    // Declared after folder_ because members are initialised in declaration order, so the path is
    // read from a folder that already exists.
    const std::string dir_ = folder_.Path();
};

// A server that refuses connections for the first `downMinutes`: the mail is tried at the
// backoff's times, taken at the first try after the server came up, and never again.
TEST_F(OutboxTest, ServerDownThenUpDeliversOnceAtTheBackoffTimes) {
    Outbox outbox(dir_);
    const WallSeconds start = Now();
    const uint32_t id = outbox.Add(Mail("会議"), start);
    const int downMinutes = 20;
    std::vector<long> triedAtMinute;
    int delivered = 0;
    // 360 ticks of 10 s cover one hour; a try happens only on the ticks where NextDue returns the
    // mail.
    for (int tick = 0; tick < 6 * 60; ++tick, clock_.AdvanceSeconds(10)) {
        const OutboxMail* due = outbox.NextDue(Now());
        if (!due) continue;
        ASSERT_EQ(due->Id, id);
        ASSERT_TRUE(outbox.MarkInFlight(id));
        triedAtMinute.push_back((Now() - start) / 60);
        // The server counts as up from minute 20: the tries at 0, 1, 3, 8 and 18 get TryAgain, and
        // the one at 48 is Delivered.
        const bool up = Now() - start >= downMinutes * 60;
        const bool willRetry =
            outbox.Finish(id, up ? SendOutcome::Delivered : SendOutcome::TryAgain,
                          "connect 127.0.0.1:2525: Connection refused", Now(), 12);
        delivered += up;
        EXPECT_EQ(willRetry, !up);
    }
    // The gaps of 1, 2, 5, 10 and 30 minutes are the delays RetryDelayMinutes gives after the
    // first to fifth failures.
    EXPECT_EQ(triedAtMinute, (std::vector<long>{0, 1, 3, 8, 18, 48}));
    EXPECT_EQ(delivered, 1);
    EXPECT_TRUE(outbox.Mails().empty());
    // A delivered mail is gone both from memory and from disk.
    EXPECT_FALSE(std::filesystem::exists(FileOf(id)));
}

TEST_F(OutboxTest, RetriesStopWhenTheLimitPasses) {
    Outbox outbox(dir_);
    const uint32_t id = outbox.Add(Mail("会議"), Now());
    bool willRetry = true;
    int tries = 0;
    // Up to three hours of ticks; the loop also ends as soon as Finish reports that no retry will
    // follow.
    for (int tick = 0; tick < 6 * 60 * 3 && willRetry; ++tick, clock_.AdvanceSeconds(10)) {
        if (!outbox.NextDue(Now())) continue;
        ASSERT_TRUE(outbox.MarkInFlight(id));
        ++tries;
        // The limit of 2 hours is counted from the time the mail was queued.
        willRetry = outbox.Finish(id, SendOutcome::TryAgain, "DATA: 451 busy", Now(), 2);
    }
    EXPECT_FALSE(willRetry);
    // Tries at 0, 1, 3, 8, 18, 48, 78 and 108 minutes; one at 138 would pass two hours.
    EXPECT_EQ(tries, 8);
    ASSERT_NE(outbox.Find(id), nullptr);
    EXPECT_EQ(outbox.Find(id)->MailState, State::Failed);
    EXPECT_EQ(outbox.Find(id)->Reason, "DATA: 451 busy");
    // A failed mail never comes due again, not even a day later.
    EXPECT_EQ(outbox.NextDue(Now() + 86400), nullptr);
}

TEST_F(OutboxTest, EachOutcomeEndsInItsState) {
    // stays says whether a fresh Outbox still finds the mail after Finish. A delivered mail is
    // removed, so its state column is not checked.
    struct Case {
        SendOutcome outcome;
        int32_t limitHours;
        bool willRetry;
        bool stays;
        State state;
    } cases[] = {
        {SendOutcome::Delivered, 12, false, false, State::Pending},
        {SendOutcome::TryAgain, 12, true, true, State::Pending},
        {SendOutcome::TryAgain, 0, false, true, State::Failed},  // retries are off
        {SendOutcome::Unknown, 12, false, true, State::Unknown},
        {SendOutcome::Refused, 12, false, true, State::Failed},
    };
    for (const Case& c : cases) {
        // Each case starts a new Outbox on the same folder. The mail of each earlier case is
        // dropped or delivered, so every case starts from a folder without mails.
        Outbox outbox(dir_);
        outbox.Load();
        const uint32_t id = outbox.Add(Mail("x"), Now());
        ASSERT_TRUE(outbox.MarkInFlight(id));
        EXPECT_EQ(outbox.Finish(id, c.outcome, "why", Now(), c.limitHours), c.willRetry);
        // What was written is what a restart finds.
        Outbox again(dir_);
        again.Load();
        const OutboxMail* m = again.Find(id);
        ASSERT_EQ(m != nullptr, c.stays) << static_cast<int>(c.outcome);
        if (m) {
            EXPECT_EQ(m->MailState, c.state);
            // Dropping removes the mail so that the next case does not load it.
            EXPECT_TRUE(again.Drop(id));
        }
    }
}

TEST_F(OutboxTest, RestartFindsPendingMailsAndTurnsAMailInFlightUnknown) {
    // The first run ends with three mails in different states: one waiting after TryAgain, one
    // Failed after Refused, and one marked in flight a second time with no Finish.
    uint32_t pending = 0, inFlight = 0, failed = 0;
    {
        Outbox outbox(dir_);
        pending = outbox.Add(Mail("待ち"), Now());
        ASSERT_TRUE(outbox.MarkInFlight(pending));
        outbox.Finish(pending, SendOutcome::TryAgain, "RCPT TO <a@b>: 451 later", Now(), 12);
        failed = outbox.Add(Mail("失敗"), Now());
        ASSERT_TRUE(outbox.MarkInFlight(failed));
        outbox.Finish(failed, SendOutcome::Refused, "RCPT TO <a@b>: 550 5.1.1 no", Now(), 12);
        inFlight = outbox.Add(Mail("送信中"), Now());
        ASSERT_TRUE(outbox.MarkInFlight(inFlight));
        outbox.Finish(inFlight, SendOutcome::TryAgain, "DATA: 451 busy", Now(), 12);
        ASSERT_TRUE(outbox.MarkInFlight(inFlight));
        // The program ends here, during the retry.
    }
    Outbox restarted(dir_);
    // Load returns the ids it turned from in flight to Unknown, so only inFlight is listed.
    EXPECT_EQ(restarted.Load(), std::vector<uint32_t>{inFlight});
    ASSERT_EQ(restarted.Mails().size(), 3u);
    EXPECT_EQ(restarted.Find(pending)->MailState, State::Pending);
    // A first failure gives a 60 s delay, and the clock has not moved, so NextTry is Now() + 60.
    EXPECT_EQ(restarted.Find(pending)->NextTry, Now() + 60);
    EXPECT_EQ(restarted.Find(pending)->Reason, "RCPT TO <a@b>: 451 later");
    EXPECT_EQ(restarted.Find(failed)->MailState, State::Failed);
    EXPECT_EQ(restarted.Find(inFlight)->MailState, State::Unknown);
    // The last try's reply is no longer why it failed: the list says what became of it.
    EXPECT_EQ(restarted.Find(inFlight)->Reason, "送信中に終了"_sj);
    EXPECT_EQ(restarted.CountIn(State::Unknown), 1);
    // Not due before its time, due after it; the unknown one never.
    EXPECT_EQ(restarted.NextDue(Now()), nullptr);
    ASSERT_NE(restarted.NextDue(Now() + 60), nullptr);
    EXPECT_EQ(restarted.NextDue(Now() + 60)->Id, pending);
    // A new mail after the restart does not reuse an id.
    EXPECT_GT(restarted.Add(Mail("新"), Now()), inFlight);
    // Unknown stays unknown at the next start: it is reported once, not again.
    Outbox third(dir_);
    EXPECT_TRUE(third.Load().empty());
}

TEST_F(OutboxTest, FilesArePrivateAndKeepEveryByteOfTheMessage) {
    Outbox outbox(dir_);
    OutboxMail m = Mail("tab\there");
    // The body holds a backslash, a tab and doubled quotes, and the reason below holds CR LF. The
    // round trip proves that the file keeps these bytes as they are.
    m.Body = "\"a\\b\tc\" & VbCrLf & \"\"\"quoted\"\"\"";
    m.Cc = "cc@example.com";
    m.Bcc = "bcc@example.com";
    const uint32_t id = outbox.Add(m, Now());
    ASSERT_TRUE(outbox.MarkInFlight(id));
    // After Finish the file holds the reason and one try, which the reload below checks.
    outbox.Finish(id, SendOutcome::TryAgain, "line\r\nbreak", Now(), 12);
    struct stat st {};
    ASSERT_EQ(stat(FileOf(id).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    Outbox back(dir_);
    back.Load();
    const OutboxMail* r = back.Find(id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Subject, m.Subject);
    EXPECT_EQ(r->Body, m.Body);
    EXPECT_EQ(r->Cc, m.Cc);
    EXPECT_EQ(r->Bcc, m.Bcc);
    EXPECT_EQ(r->Label, m.Label);
    EXPECT_EQ(r->Reason, "line\r\nbreak");
    EXPECT_EQ(r->Tries, 1);
    // Nothing but the temporary-free set of mail files is left in the folder.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{outbox::FileName(id)});
}

TEST_F(OutboxTest, ForeignAndDamagedFilesAreLeftAlone) {
    {
        Outbox outbox(dir_);
        // The first id in an empty folder is 1; the forged copies below reuse this file's bytes.
        ASSERT_EQ(outbox.Add(Mail("ok"), Now()), 1u);
    }
    const std::string whole = [&] {
        std::ifstream in(FileOf(1), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // Each name is a reason for Load to skip a file: content cut in half, an Id line that
    // disagrees with the number in the name, a number written with a leading zero, a State it does
    // not know, and a suffix after .mail.
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"$$$_Outbox_2.mail", whole.substr(0, whole.size() / 2)},              // cut short
        {"$$$_Outbox_3.mail", whole},                                          // id disagrees
        {"$$$_Outbox_04.mail", whole},                                         // not our name
        {"$$$_Outbox_5.mail", "Zentrova outbox 1\r\nId=5\r\nState=lost\r\n"},  // unknown state
        {"$$$_Outbox_6.mail.AbC123", whole},                                   // a temporary file
    };
    for (const Case& c : cases) std::ofstream(dir_ + "/" + c.name, std::ios::binary) << c.content;
    Outbox outbox(dir_);
    outbox.Load();
    ASSERT_EQ(outbox.Mails().size(), 1u);
    EXPECT_EQ(outbox.Mails()[0].Id, 1u);
    // Skipping means neither loading nor deleting: every foreign file stays on disk.
    for (const Case& c : cases) EXPECT_TRUE(std::filesystem::exists(dir_ + "/" + c.name)) << c.name;
}

// A mail's file that is there but cannot be read, a link at a mail's name, or a pending mail
// another user planted: each is a failure with its reason, never a mail to send, and never a
// free number that a new mail is written over.
TEST_F(OutboxTest, FilesThatCannotBeReadAreFailuresAndNeverWrittenOver) {
    {
        Outbox outbox(dir_);
        ASSERT_NE(outbox.Add(Mail("ok"), Now()), 0u);
    }
    // Builds a serialised mail with the given Id and a different To. This is content that must
    // never be queued.
    auto planted = [&](uint32_t id) {
        OutboxMail m = Mail("planted");
        m.To = "attacker@example.com";
        m.Id = id;
        return outbox::Serialize(m);
    };
    std::filesystem::create_directory(dir_ + "/outside");
    std::ofstream(dir_ + "/outside/mail", std::ios::binary) << planted(3);
    // A directory sits at mail 2's name, a symbolic link to the outside file at mail 3's name, and
    // an ordinary mail file at 4 that is handed to another user when possible.
    std::filesystem::create_directory(FileOf(2));
    std::filesystem::create_symlink(dir_ + "/outside/mail", FileOf(3));
    std::ofstream(FileOf(4), std::ios::binary) << planted(4);
    struct Expected {
        uint32_t id;
        os::FileErrorKind kind;
    };
    std::vector<Expected> expected = {{2, os::FileErrorKind::NotRegularFile},
                                      {3, os::FileErrorKind::SymbolicLink}};
    // When the hand-over fails, case 4 is left out and its file is removed, since it would then be
    // an ordinary mail of this user.
    if (GiveToAnotherUser(FileOf(4))) {
        expected.push_back({4, os::FileErrorKind::OtherUsersFile});
    } else {
        std::cout << "[  SKIPPED ] a mail of another user: " << WhyNoOtherUser() << "\n";
        std::filesystem::remove(FileOf(4));
    }

    Outbox outbox(dir_);
    outbox.Load();

    ASSERT_EQ(outbox.Mails().size(), 1u);
    EXPECT_EQ(outbox.Mails()[0].Id, 1u);
    std::vector<Outbox::LoadFailure> failures = outbox.LoadFailures();
    // The order of LoadFailures is not relied on; sorting by id lines the failures up with
    // expected.
    std::sort(failures.begin(), failures.end(),
              [](const auto& a, const auto& b) { return a.Id < b.Id; });
    ASSERT_EQ(failures.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(failures[i].Id, expected[i].id);
        EXPECT_EQ(failures[i].Error.kind, expected[i].kind) << failures[i].Id;
        EXPECT_EQ(failures[i].Error.path, FileOf(expected[i].id)) << failures[i].Id;
    }
    // The ids of failed files count as taken. With expected ending at 4, or at 3 when case 4 was
    // skipped, the new mail gets 5 or 4.
    EXPECT_EQ(outbox.Add(Mail("new"), Now()), expected.back().id + 1) << "past every number taken";
    // A failed load is not a mail, so it can be neither retried nor dropped. The directory, the
    // link and the link's target stay untouched.
    EXPECT_FALSE(outbox.RetryNow(3, Now()));
    EXPECT_FALSE(outbox.Drop(3));
    EXPECT_TRUE(std::filesystem::is_directory(FileOf(2)));
    EXPECT_TRUE(std::filesystem::is_symlink(FileOf(3)));
    std::ifstream in(dir_ + "/outside/mail", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), planted(3));
}

// In a folder others may write any mail may be theirs: none is taken.
TEST_F(OutboxTest, NoMailIsTakenFromAFolderOthersMayWrite) {
    {
        Outbox outbox(dir_);
        ASSERT_NE(outbox.Add(Mail("ok"), Now()), 0u);
    }
    // 01777 lets every user write in the folder, with the sticky bit set.
    chmod(dir_.c_str(), 01777);
    Outbox outbox(dir_);
    outbox.Load();
    // The mode is restored right after Load, before any assertion can end the test early.
    chmod(dir_.c_str(), 0700);
    EXPECT_TRUE(outbox.Mails().empty());
    ASSERT_EQ(outbox.LoadFailures().size(), 1u);
    EXPECT_EQ(outbox.LoadFailures()[0].Id, 1u);
    // The mail becomes a load failure with EACCES instead of a queued mail.
    EXPECT_EQ(outbox.LoadFailures()[0].Error.error, EACCES);
}

TEST_F(OutboxTest, UserRetryAndDrop) {
    Outbox outbox(dir_);
    const uint32_t failed = outbox.Add(Mail("失敗"), Now());
    ASSERT_TRUE(outbox.MarkInFlight(failed));
    outbox.Finish(failed, SendOutcome::Refused, "MAIL FROM: 553 no", Now(), 12);
    const uint32_t inFlight = outbox.Add(Mail("送信中"), Now());
    ASSERT_TRUE(outbox.MarkInFlight(inFlight));

    // After 90 minutes, RetryNow makes the Failed mail due at once.
    clock_.AdvanceMinutes(90);
    EXPECT_TRUE(outbox.RetryNow(failed, Now()));
    ASSERT_NE(outbox.NextDue(Now()), nullptr);
    EXPECT_EQ(outbox.NextDue(Now())->Id, failed);
    // A retry by hand starts the backoff and the limit afresh.
    ASSERT_TRUE(outbox.MarkInFlight(failed));
    // A limit of 1 hour counted from the first queueing, 90 minutes ago, would already be passed.
    // A true result shows that the limit restarted at the manual retry.
    EXPECT_TRUE(outbox.Finish(failed, SendOutcome::TryAgain, "", Now(), 1));
    EXPECT_EQ(outbox.Find(failed)->NextTry, Now() + 60);

    // A mail in flight can be neither retried nor dropped, and 999 is no mail at all.
    EXPECT_FALSE(outbox.RetryNow(inFlight, Now()));
    EXPECT_FALSE(outbox.Drop(inFlight));
    EXPECT_FALSE(outbox.Drop(999));
    EXPECT_TRUE(outbox.Drop(failed));
    EXPECT_EQ(outbox.Find(failed), nullptr);
    EXPECT_FALSE(std::filesystem::exists(FileOf(failed)));
}

// A mail is queued only once its file is on disk: the engine marks the entry sent on the
// strength of it, so a mail held in memory only would be lost with the program.
TEST_F(OutboxTest, AMailWhoseFileCannotBeWrittenIsNotQueued) {
    struct Case {
        const char* name;
        bool failedRecord;  // AddFailed instead of Add
    };
    // Both ways of adding write into a folder that does not exist, so the write fails with ENOENT.
    for (const Case& c : {Case{"queued", false}, Case{"recorded as failed", true}}) {
        SCOPED_TRACE(c.name);
        Outbox outbox(dir_ + "/missing");
        const uint32_t id = c.failedRecord ? outbox.AddFailed(Mail("x"), "no address", Now())
                                           : outbox.Add(Mail("x"), Now());
        // 0 is the id returned for a mail that was not queued.
        EXPECT_EQ(id, 0u);
        EXPECT_TRUE(outbox.WriteFailed());
        // LastWriteError holds the reason text for the errno; the expected text is built the same
        // way, with an empty path.
        EXPECT_EQ(outbox.LastWriteError(), os::ReasonText(os::FileErrorFromErrno(ENOENT, "")));
        EXPECT_TRUE(outbox.Mails().empty());
        EXPECT_EQ(outbox.NextDue(Now()), nullptr);
        // The next mail that can be written takes the first id.
        std::filesystem::create_directory(dir_ + "/missing");
        // A failed write used up no id, so the first mail that is written still gets 1.
        EXPECT_EQ(outbox.Add(Mail("y"), Now()), 1u);
        EXPECT_FALSE(outbox.WriteFailed());
        std::filesystem::remove_all(dir_ + "/missing");
    }
}

TEST_F(OutboxTest, AnInFlightMarkThatCannotBeWrittenLeavesTheMailPending) {
    const std::string sub = dir_ + "/work";
    std::filesystem::create_directory(sub);
    Outbox outbox(sub);
    const uint32_t id = outbox.Add(Mail("x"), Now());
    ASSERT_NE(id, 0u);
    const std::string kept = dir_ + "/kept";
    // Moving the folder away makes the in-flight mark's write fail while the Outbox still holds
    // the mail.
    std::filesystem::rename(sub, kept);
    EXPECT_FALSE(outbox.MarkInFlight(id));
    EXPECT_EQ(outbox.Find(id)->MailState, State::Pending);
    // Tries counts only a mark that was written: 0 here, and 1 after the successful mark below.
    EXPECT_EQ(outbox.Find(id)->Tries, 0);
    ASSERT_NE(outbox.NextDue(Now()), nullptr) << "tried again later";
    std::filesystem::rename(kept, sub);
    ASSERT_TRUE(outbox.MarkInFlight(id));
    EXPECT_EQ(outbox.Find(id)->Tries, 1);
}

TEST_F(OutboxTest, ANotificationKeepsItsEntryAndAFailureBeforeAnyTryItsReason) {
    OutboxMail m = Mail("会議");
    // EntryKey and Method tie the mail to an entry; both must survive the reload.
    m.EntryKey = "17379000 10 30 会議"_sj;
    m.Method = 16;
    uint32_t id = 0, digest = 0;
    {
        Outbox outbox(dir_);
        // AddFailed writes the mail already Failed, with the given reason and no try.
        id = outbox.AddFailed(m, "送信先アドレスが有りません"_sj, Now());
        digest = outbox.Add(Mail("digest"), Now());
        ASSERT_NE(id, 0u);
    }
    Outbox back(dir_);
    back.Load();
    const OutboxMail* r = back.Find(id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->MailState, State::Failed);
    EXPECT_EQ(r->Reason, "送信先アドレスが有りません"_sj);
    EXPECT_EQ(r->Tries, 0);
    EXPECT_EQ(r->EntryKey, m.EntryKey);
    EXPECT_EQ(r->Method, 16);
    EXPECT_EQ(back.NextDue(Now() + 86400)->Id, digest) << "a failure is not tried by itself";
    // A digest's file, and every file written before entries were kept, has neither line.
    std::ifstream in(FileOf(digest), std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(text.find("EntryKey="), std::string::npos);
    // Method reads back as 0 when its line is missing from the file.
    EXPECT_EQ(back.Find(digest)->Method, 0);
}

}  // namespace
}  // namespace zentrova::testing
