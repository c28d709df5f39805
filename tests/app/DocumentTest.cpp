/*
 * Tests the document's start, exit and status bar text. PrepareWorkingCopy reads a two-row file
 * through OnFileNew and closes, so the next Open() starts from that working copy. The exit tests
 * then edit the table directly and compare the working copy's bytes across Close(). The
 * parameterised StatusPane cases set the table count, the mail-busy count and the running flag,
 * and check the CP932 text of one pane.
 */
#include <string>

#include "ControllerFixture.h"
#include "text/Literal.h"

namespace zentrova::testing {
namespace {

using ::testing::ElementsAre;

class DocumentLifecycle : public ControllerFixture {
protected:
    // Loads {A, B} and closes, so that the next Open() starts from that working copy.
    void PrepareWorkingCopy() {
        prompts_.QueueOpenFile(
            WriteCsv("a.csv", {Row("2008/04/10", "09:00", "A"), Row("2008/04/11", "09:00", "B")}));
        ASSERT_EQ(view_->OnFileNew(), FileCommandResult::Done);
        Close();
    }
    // Reads raw bytes, so the tests compare the file byte for byte rather than through the reader.
    std::string WorkingCopy() const { return ReadFile(dir_ + "/$$$_ScheduleSaveData.csv"); }
};

TEST_F(DocumentLifecycle, StartLoadsTheSettingsThenTheWorkingCopyWithSentStates) {
    PrepareWorkingCopy();
    profile_.SetText(kSectionMail, "FromAddress", "me@example.com");
    Open();
    EXPECT_EQ(doc_->mail.FromAddress, "me@example.com");
    EXPECT_EQ(doc_->base.TempDir, dir_);
    EXPECT_THAT(Subjects(), ElementsAre("A", "B"));
    EXPECT_EQ(doc_->notifyRunning, 0);
    EXPECT_EQ(doc_->mailBusyCount, 0);
}

TEST_F(DocumentLifecycle, ExitRewritesTheWorkingCopyOnlyWhenTheTableHoldsEntries) {
    PrepareWorkingCopy();
    Open();
    // The subject is changed in the table and not through a command, so only the save at exit can
    // carry it to disk.
    doc_->table.Entries[0].Subject = "Changed";
    Close();
    Open();
    EXPECT_THAT(Subjects(), ElementsAre("Changed", "B"));

    // An empty table leaves the file as it is: a start that could not load it must not wipe it.
    const std::string before = WorkingCopy();
    // A zero count stands for a table that was never loaded; the slots are left as they are.
    doc_->table.Count = 0;
    Close();
    EXPECT_EQ(WorkingCopy(), before);
}

TEST_F(DocumentLifecycle, AReaderThatMustNotSaveLeavesTheWorkingCopyAlone) {
    PrepareWorkingCopy();
    Open();
    const std::string before = WorkingCopy();
    // With saveAtExit off, Close() must keep the file even though the table holds entries and was
    // changed.
    doc_->saveAtExit = false;
    doc_->table.Entries[0].Subject = "Changed";
    Close();
    EXPECT_EQ(WorkingCopy(), before);
}

// The fixture below takes the enum's name.
using Pane = zentrova::StatusPane;

struct StatusCase {
    const char* name;
    Pane pane;
    int32_t count;
    int32_t mailBusy;
    int32_t running;
    const char* text;
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class StatusPane : public ControllerFixture, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusPane, ShowsTheDocumentsState) {
    const StatusCase& c = GetParam();
    doc_->table.Count = c.count;
    doc_->mailBusyCount = c.mailBusy;
    doc_->notifyRunning = c.running;
    EXPECT_EQ(view_->StatusText(c.pane), text::Utf8ToCp932(c.text));
    doc_->table.Count = 0;  // the slots were never filled; nothing to save at exit
}

// The cases show which values give which text. The mail pane shows busy for any positive count (60
// and 1 alike). The notify pane shows running only for exactly 1; 2 reads as stopped.
INSTANTIATE_TEST_SUITE_P(
    DocumentLifecycle, StatusPane,
    ::testing::Values(StatusCase{"DataNone", Pane::Data, 0, 0, 0, "予定データ無し"},
                      StatusCase{"DataSome", Pane::Data, 1, 0, 0, "予定データ有り"},
                      StatusCase{"MailIdle", Pane::Mail, 1, 0, 0, ""},
                      StatusCase{"MailBusy", Pane::Mail, 0, 60, 0, "メール送信中"},
                      StatusCase{"MailBusyLastPoll", Pane::Mail, 0, 1, 0, "メール送信中"},
                      StatusCase{"Stopped", Pane::Notify, 0, 0, 0, "スケジュール停止中"},
                      StatusCase{"Running", Pane::Notify, 0, 0, 1, "スケジュール動作中"},
                      StatusCase{"RunningOtherValue", Pane::Notify, 0, 0, 2, "スケジュール停止中"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zentrova::testing
