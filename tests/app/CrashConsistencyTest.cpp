// Kills the program at every write, fsync, rename and unlink of a file command in turn, starts
// again, and checks what the new start finds: the table before the command or after it, whole,
// with every entry carrying exactly its own sent state, and nothing of ours left lying around.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <set>

#include "ControllerFixture.h"
#include "os/AtomicFile.h"
#include "os/CrashPoint.h"
#include "support/FileStatusAssert.h"

namespace zentrova::testing {
namespace {

namespace fs = std::filesystem;

// Crash points tried per command before giving up: far more than any command has.
constexpr int kMaxCrashPoints = 500;

// What a command does, run in a child process after the document has loaded.
using Command = std::function<void(Document&, Controller&, ScriptedPrompts&)>;

struct Outcome {
    std::set<std::string> subjects;        // the table, as a set of subjects
    std::map<std::string, uint16_t> sent;  // each subject's sent state
};

class CrashConsistency : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        // The table before every command: A, B and C, each with a sent state of its own.
        prompts_.QueueOpenFile(
            WriteCsv("old.csv", {Row("2008/04/10", "09:00", "A"), Row("2008/04/11", "09:00", "B"),
                                 Row("2008/04/12", "09:00", "C")}));
        ASSERT_EQ(view_->OnFileNew(), FileCommandResult::Done);
        for (int32_t i = 0; i < doc_->table.Count; ++i) {
            const std::string subject = text::Cp932ToUtf8(doc_->table.Entries[i].Subject);
            ASSERT_TRUE(Done(doc_->table.SetSentState(i, kOldStates.at(subject))));
        }
        // The file the reads take: B is gone, N sorts before every other entry and is new.
        newFile_ =
            WriteCsv("new.csv", {Row("2008/04/03", "09:00", "N"), Row("2008/04/10", "09:00", "A"),
                                 Row("2008/04/12", "09:00", "C")});
        profile_.SetText(kSectionBase, "ScheduleFile", newFile_);
        Close();
        fs::copy(dir_, pristine_, fs::copy_options::recursive);
    }

    void RestorePristine() {
        fs::remove_all(dir_);
        fs::copy(pristine_, dir_, fs::copy_options::recursive);
    }

    // Runs command in a child killed at its n-th durable step (after prepare, which runs
    // unarmed); true when the child was killed, false when the command finished before that.
    bool RunKilledAt(int n, const Command& command, const Command& prepare = {}) {
        const pid_t pid = fork();
        if (pid == 0) {
            Open();
            if (prepare) prepare(*doc_, *view_, prompts_);
            os::ArmCrashPoint(n);
            command(*doc_, *view_, prompts_);
            _exit(0);  // no exit-time save: the command alone is under test
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "status " << status;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // What a new start finds in the working copy; the start's clean-up must leave nothing of
    // the killed run behind.
    Outcome Restart() {
        Open();
        view_->CleanUpWorkFolder();
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string name = e.path().filename();
            EXPECT_EQ(name.find(os::AtomicFile::kTempInfix), std::string::npos) << name;
            EXPECT_NE(name, "$$$_ScheduleSaveData.csv.commit");
        }
        Outcome o;
        for (int32_t i = 0; i < doc_->table.Count; ++i) {
            const std::string subject = text::Cp932ToUtf8(doc_->table.Entries[i].Subject);
            o.subjects.insert(subject);
            o.sent[subject] = doc_->table.Entries[i].SentState;
        }
        doc_->saveAtExit = false;
        Close();
        return o;
    }

    // Kills command at every crash point in turn and checks each restart against the table
    // before (old) and after (whole) the command. Returns the number of crash points tried.
    int KillAtEveryStep(const Command& command, const Outcome& old, const Outcome& whole,
                        const Command& prepare = {}) {
        int n = 1;
        for (; n <= kMaxCrashPoints; ++n) {
            RestorePristine();
            const bool killed = RunKilledAt(n, command, prepare);
            const Outcome found = Restart();
            const bool isOld = found.subjects == old.subjects;
            const bool isNew = found.subjects == whole.subjects;
            EXPECT_TRUE(isOld || isNew) << "killed at step " << n;
            const Outcome& expected = isNew ? whole : old;
            EXPECT_EQ(found.sent, expected.sent) << "killed at step " << n;
            if (!killed) {
                EXPECT_TRUE(isNew) << "the command finished but its table was not kept";
                break;
            }
        }
        EXPECT_LE(n, kMaxCrashPoints) << "the command never finished";
        return n - 1;
    }

    const std::map<std::string, uint16_t> kOldStates{{"A", 0x1}, {"B", 0x2}, {"C", 0x4}};
    const Outcome kOld{{"A", "B", "C"}, kOldStates};
    std::string newFile_;
    // The work folder as every case starts from.
    TempFolder pristineFolder_;
    const std::string pristine_ = pristineFolder_ / "work";
};

Command ReadWith(FileCommandResult (Controller::*read)(), std::string file) {
    return [read, file](Document&, Controller& view, ScriptedPrompts& prompts) {
        prompts.QueueOpenFile(file);
        (view.*read)();
    };
}

TEST_F(CrashConsistency, FileReadsAndTheReloadNeverMixTheTableWithAnotherSentState) {
    struct Case {
        const char* name;
        Command command;
        Outcome whole;
    };
    const Case cases[] = {
        {"new",
         ReadWith(&Controller::OnFileNew, newFile_),
         {{"N", "A", "C"}, {{"N", 0}, {"A", 0}, {"C", 0}}}},
        {"update",
         ReadWith(&Controller::OnFileUpdate, newFile_),
         {{"N", "A", "C"}, {{"N", 0}, {"A", 0x1}, {"C", 0x4}}}},
        {"add",
         ReadWith(&Controller::OnFileAdd, newFile_),
         {{"N", "A", "B", "C"}, {{"N", 0}, {"A", 0x1}, {"B", 0x2}, {"C", 0x4}}}},
        {"reload",
         [](Document&, Controller& view, ScriptedPrompts&) { view.OnReloadSchedule(); },
         {{"N", "A", "C"}, {{"N", 0}, {"A", 0x1}, {"C", 0x4}}}},
    };
    int tried = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tried += KillAtEveryStep(c.command, kOld, c.whole);
    }
    std::cout << "crash points tried for the reads: " << tried << "\n";
}

// An entry taken in since the last save has no sent-state line yet, so recording its first
// notification rewrites the whole working copy: a kill there must not mix the two files either.
TEST_F(CrashConsistency, RecordingTheFirstStateOfANewEntryNeverMixesTheWorkingCopy) {
    const Command mergeWithoutSave = [this](Document& doc, Controller&, ScriptedPrompts&) {
        EXPECT_TRUE(doc.table.ReadScheduleCsv(ScheduleTable::Merge, newFile_, 0).ReadToEnd());
    };
    const Command recordN = [](Document& doc, Controller&, ScriptedPrompts&) {
        for (int32_t i = 0; i < doc.table.Count; ++i) {
            if (text::Cp932ToUtf8(doc.table.Entries[i].Subject) == "N") {
                // What each kill leaves is checked on disk, not through the result.
                (void)doc.table.SetSentState(i, 0x10);
            }
        }
    };
    const Outcome whole{{"N", "A", "B", "C"}, {{"N", 0x10}, {"A", 0x1}, {"B", 0x2}, {"C", 0x4}}};
    const int tried = KillAtEveryStep(recordN, kOld, whole, mergeWithoutSave);
    std::cout << "crash points tried for the first recorded state: " << tried << "\n";
}

// Save and save as replace one file, the user's: after a kill it holds the old text or the new.
TEST_F(CrashConsistency, SaveAndSaveAsLeaveTheOldFileOrTheNewOne) {
    Open();
    prompts_.QueueOpenFile(newFile_);
    ASSERT_EQ(view_->OnFileAdd(), FileCommandResult::Done);
    doc_->saveAtExit = false;
    Close();
    const std::string target = dir_ + "/old.csv";
    const std::string oldText = ReadFile(target);
    fs::remove_all(pristine_);
    fs::copy(dir_, pristine_, fs::copy_options::recursive);

    struct Case {
        const char* name;
        Command command;
    };
    const Case cases[] = {
        {"save",
         [target](Document&, Controller& view, ScriptedPrompts&) {
             view.CurrentScheduleFile = target;
             // What each kill leaves is checked on disk, not through the result.
             (void)view.OnFileSave();
         }},
        {"save as",
         [target](Document&, Controller& view, ScriptedPrompts& prompts) {
             prompts.QueueSaveFile(target);
             (void)view.OnFileSaveAs();
         }},
    };
    int tried = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::set<std::string> seen;
        std::string newText;
        for (int n = 1; n <= kMaxCrashPoints; ++n) {
            RestorePristine();
            const bool killed = RunKilledAt(n, c.command);
            seen.insert(ReadFile(target));
            if (!killed) {
                newText = ReadFile(target);
                tried += n - 1;
                break;
            }
        }
        EXPECT_THAT(FileSubjects(target), ::testing::ElementsAre("N", "A", "B", "C"));
        seen.erase(oldText);
        seen.erase(newText);
        EXPECT_THAT(seen, ::testing::IsEmpty()) << "a kill left a file that is neither";
    }
    std::cout << "crash points tried for save and save as: " << tried << "\n";
}

}  // namespace
}  // namespace zentrova::testing
