/*
 * Sets up what a subcommand needs, in the order it needs it: the single-instance guard, then the
 * profile and data folder, then the document with its controller and log listeners. Each step
 * prints its own error and returns an exit code, 0 on success, so callers chain them as "if (int
 * rc = ...) return rc". The log listener keeps the latest line, which FailAsLogged later repeats
 * on stderr. The destructor takes the parts down controller first, then document, then profile.
 */
#include "cli/Session.h"

#include <cstdio>

#include "cli/CliOutput.h"
#include "platform/UserFolders.h"

namespace zentrova::cli {

Session::Session() = default;

Session::~Session() {
    // The listeners capture this and live in the controller's log, so they are removed before the
    // controller goes; the controller goes before the document it was built on, and the profile is
    // synced only after both are gone.
    if (view_) {
        view_->Log().RemoveListener(logListener_);
        // 0 means TellFailuresOnStderr never added a listener.
        if (failureListener_ != 0) view_->Log().RemoveListener(failureListener_);
        view_.reset();
    }
    doc_.reset();
    if (profile_) profile_->Sync();
}

int OtherCopyRunning() {
    Fail(
        "Zentrova is running (the desktop program or 'zentrova-cli run') and owns the schedule "
        "and the settings while it runs; to have it re-read the schedule file, use "
        "'zentrova-cli reload'");
    return kExitOtherCopy;
}

int Session::Lock(std::function<void(uint32_t)> onNotice, std::string_view holder) {
    switch (guard_.Acquire(std::move(onNotice), holder)) {
        // Only Acquired sets locked_, which Passwords() hands on, so only a guard holder may move
        // a scrambled password into the keyring.
        case platform::SingleInstance::AcquireResult::Acquired:
            locked_ = true;
            return kExitOk;
        case platform::SingleInstance::AcquireResult::HeldElsewhere:
            return OtherCopyRunning();
        case platform::SingleInstance::AcquireResult::Failed:
            break;
    }
    return Fail("cannot take the single-instance guard: " + guard_.ErrorText());
}

int Session::OpenProfile() { return Open(platform::QtProfile::Access::ReadWrite); }

int Session::OpenProfileForReading() { return Open(platform::QtProfile::Access::ReadOnly); }

int Session::Open(platform::QtProfile::Access access) {
    // A second call keeps the first profile and folder, even when it asks for another access.
    if (profile_) return kExitOk;
    const bool writable = access == platform::QtProfile::Access::ReadWrite;
    std::string error;
    std::optional<std::string> folder = platform::UserDataFolder(&error, writable);
    if (!folder) return Fail(error);
    dataFolder_ = *folder;
    profile_ = std::make_unique<platform::QtProfile>(access);
    return kExitOk;
}

int Session::OpenDocument(DocumentAccess access) {
    // The document always gets the read-write profile, whatever the document access.
    if (int rc = OpenProfile()) return rc;
    doc_ = std::make_unique<Document>(clock_, *profile_, dataFolder_, Passwords());
    doc_->saveAtExit = access == Writable;
    // SettingsOnly goes on with an unreadable working copy, because such a command reads nothing
    // of the table.
    if (doc_->workingCopyUnreadable && access != SettingsOnly) {
        return Fail(ToTerminal(doc_->WorkingCopyProblem()));
    }
    view_ = std::make_unique<Controller>(*doc_, loop_, prompts_);
    // Timers run only for a command that starts them (run) and spins the Qt loop.
    loop_.SetTimerHandler([this](TimerId id) { view_->Engine().OnTimer(id); });
    // Every line is stored and then printed, and stdout is flushed so lines appear as they happen
    // even through a pipe.
    logListener_ = view_->Log().AddListener([this](std::string_view line) {
        lastLogLine_ = line;
        PrintCp932(lastLogLine_);
        std::fflush(stdout);
    });
    return kExitOk;
}

void Session::TellFailuresOnStderr() {
    // Does nothing before OpenDocument or when already called, so no line is printed twice on
    // stderr.
    if (!view_ || failureListener_ != 0) return;
    failureListener_ = view_->Log().AddListener(
        [](std::string_view line) {
            std::fputs(ErrorLead(), stderr);
            PrintCp932(std::string(line), stderr);
            std::fflush(stderr);
        },
        OperationLog::Lines::Failures);
}

int Session::FailAsLogged() const {
    // With nothing logged yet, a generic message stands in for the reason.
    if (lastLogLine_.empty()) return Fail("failed");
    std::fputs(ErrorLead(), stderr);
    PrintCp932(lastLogLine_, stderr);
    return kExitFailed;
}

int Session::SyncProfile() {
    // No open profile counts as success: there is nothing pending to write.
    if (!profile_ || profile_->Sync()) return kExitOk;
    return Fail("cannot write the settings file " + profile_->FileName());
}

}  // namespace zentrova::cli
