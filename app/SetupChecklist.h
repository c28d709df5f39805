#pragma once

#include <array>

#include "app/Commands.h"
#include "schedule/ScheduleTable.h"
#include "settings/Settings.h"

namespace zentrova {

class Document;

// The first-run checklist: what must be done before the program notifies anything. The states
// come from the settings and the engine alone, so the desktop's checklist only shows them.
enum class SetupStep {
    Mail,          // a sender and a way to send (the communication settings)
    Recipient,     // someone to notify (the notice settings, or an entry's own To)
    ScheduleFile,  // a schedule file that can be read (the basic settings)
    Start,         // notification started
};
inline constexpr std::array kSetupSteps{SetupStep::Mail, SetupStep::Recipient,
                                        SetupStep::ScheduleFile, SetupStep::Start};

// What the states are worked out from.
struct SetupFacts {
    const MailSettings& mail;
    const NoticeSettings& notice;
    bool entryHasTo = false;        // an entry of the table brings its own To
    bool scheduleReadable = false;  // BaseSet/ScheduleFile opens as a regular file
    bool notifying = false;         // notification runs
    bool completedBefore = false;   // ScheduleControl/SetupDone: set-up was complete once
};

struct SetupState {
    std::array<bool, kSetupSteps.size()> done{};
    bool Done(SetupStep step) const { return done[static_cast<std::size_t>(step)]; }
    bool Complete() const;
};

// The states. The mail and recipient steps are the rules the engine warns by
// (DeliveryConfigProblem, NoRecipientWarning). Once set-up was complete, notification counts as
// started: a later start, before its start mode starts notification, or a deliberate stop
// does not bring the checklist back.
SetupState EvaluateSetup(const SetupFacts& facts);

// The command that does a step: its settings dialog, or the start/stop command.
CommandId StepCommand(SetupStep step);

// Whether an entry that is not excluded has a To of its own.
bool AnyEntryHasTo(const ScheduleTable& table);

// The states of the document as it is now (the schedule file is tried for reading).
SetupState CurrentSetup(Document& doc);

// True once, the first time set-up is complete (state is CurrentSetup's):
// ScheduleControl/SetupDone is then written, so the moment is not seen again, at this start or
// any later one.
bool NoteFirstCompleteSetup(Document& doc, const SetupState& state);

}  // namespace zentrova
