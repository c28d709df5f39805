/*
 * Works out the first-run checklist's four step states and maps each step to the command that does
 * it. CurrentSetup gathers the facts from a document: its mail and notice settings, whether a
 * non-excluded entry has its own To, a trial read of the schedule file, whether notification runs,
 * and the saved SetupDone flag. EvaluateSetup turns these facts into one flag per step.
 * NoteFirstCompleteSetup writes that flag the first time every step is done, which keeps the Start
 * step done at later starts.
 */
#include "app/SetupChecklist.h"

#include <unistd.h>

#include <algorithm>

#include "app/Document.h"
#include "os/RegularFile.h"
#include "outbox/DeliveryCheck.h"
#include "ports/Profile.h"

namespace zentrova {

namespace {

// The file is opened and closed at once, only to prove it can be read; an empty path counts as
// unreadable without a try.
bool ReadableFile(const std::string& path) {
    if (path.empty()) return false;
    const int fd = os::OpenRegularFileForReading(path);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

bool SetupState::Complete() const {
    return std::all_of(done.begin(), done.end(), [](bool d) { return d; });
}

SetupState EvaluateSetup(const SetupFacts& facts) {
    SetupState state;
    // A step's enum value indexes done, so SetupStep's order must match the array's size and
    // kSetupSteps.
    const auto set = [&state](SetupStep step, bool done) {
        state.done[static_cast<std::size_t>(step)] = done;
    };
    set(SetupStep::Mail, DeliveryConfigProblem(facts.mail).empty());
    set(SetupStep::Recipient, NoRecipientWarning(facts.notice, facts.entryHasTo).empty());
    set(SetupStep::ScheduleFile, facts.scheduleReadable);
    set(SetupStep::Start, facts.notifying || facts.completedBefore);
    return state;
}

CommandId StepCommand(SetupStep step) {
    switch (step) {
        case SetupStep::Mail:
            return CommandId::ComSettings;
        case SetupStep::Recipient:
            return CommandId::NoticeSettings;
        case SetupStep::ScheduleFile:
            return CommandId::BaseSettings;
        case SetupStep::Start:
            return CommandId::StartStop;
    }
    // Reached only for a value outside the enum; it falls back to start/stop.
    return CommandId::StartStop;
}

bool AnyEntryHasTo(const ScheduleTable& table) {
    for (int32_t i = 0; i < table.Count; ++i) {
        const ScheduleEntry& e = table.Entries[i];
        if (!(e.Options & Excluded) && !e.To.empty()) return true;
    }
    return false;
}

SetupState CurrentSetup(Document& doc) {
    return EvaluateSetup({
        .mail = doc.mail,
        .notice = doc.notice,
        .entryHasTo = AnyEntryHasTo(doc.table),
        .scheduleReadable = ReadableFile(doc.base.ScheduleFile),
        .notifying = doc.notifyRunning == 1,
        .completedBefore = doc.profile.GetInt(kSectionControl, kControlSetupDone, 0) == 1,
    });
}

bool NoteFirstCompleteSetup(Document& doc, const SetupState& state) {
    if (!state.Complete()) return false;
    // Checking the stored flag first makes the function return true only once per profile.
    if (doc.profile.GetInt(kSectionControl, kControlSetupDone, 0) == 1) return false;
    doc.profile.SetInt(kSectionControl, kControlSetupDone, 1);
    return true;
}

}  // namespace zentrova
