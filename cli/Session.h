#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/Controller.h"
#include "app/Document.h"
#include "cli/CliPrompts.h"
#include "platform/KeyringStore.h"
#include "platform/QtEventLoop.h"
#include "platform/QtProfile.h"
#include "platform/SingleInstance.h"
#include "ports/Clock.h"

namespace zentrova::cli {

// What a subcommand works with: the user's profile and data folder (the desktop program's own,
// through XDG_CONFIG_HOME / XDG_DATA_HOME), the single-instance guard, and the document with its
// controller on a Qt event loop. Each step prints its own error and returns the exit code to
// give (0 when it went well):
//
//   Session session;
//   if (int rc = session.Lock()) return rc;               // only commands that change things
//   if (int rc = session.OpenDocument(Session::Writable)) return rc;
//   session.Prompts().SetChosenFile(path);
//   session.View().OnFileNew();
//
// Log lines go to stdout as they are added (UTF-8, with their time stamp). The parts end in the
// order the desktop program ends them: controller, document (which may write the working copy),
// profile (which writes what is pending), guard.
class Session {
public:
    enum DocumentAccess {
        Writable,      // the document writes the working copy at the end (needs Lock())
        ReadOnly,      // never writes it: a running copy may own it
        SettingsOnly,  // as ReadOnly, for a command that uses nothing of the table
    };

    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Takes the single-instance guard. With onNotice, reload notices from other processes are
    // served while the Qt loop runs. kExitOtherCopy when the desktop program or `run` holds it.
    int Lock(std::function<void(uint32_t)> onNotice = {}, std::string_view holder = "zentrova-cli");

    // Opens the profile and the data folder (also done by OpenDocument).
    int OpenProfile();
    // The same for a command that only shows the settings: nothing is written or created.
    int OpenProfileForReading();

    // Loads the settings and the working copy and makes the controller. A working copy that is
    // there but cannot be read fails it (kExitFailed, the reason on stderr) unless the command
    // uses nothing of the table: its empty table would be taken for the user's.
    int OpenDocument(DocumentAccess access);

    platform::QtProfile& Profile() { return *profile_; }
    // The desktop's keyring, which holds the SMTP password where one answers.
    SecretStore& Keyring() { return keyring_; }
    // Where the settings keep the password: the keyring, and whether this command may move a
    // scrambled value into it (only while it holds the guard).
    PasswordStorage Passwords() { return {&keyring_, locked_}; }
    const std::string& DataFolder() const { return dataFolder_; }  // a native path
    Document& Doc() { return *doc_; }
    Controller& View() { return *view_; }
    CliPrompts& Prompts() { return prompts_; }

    // From now on every log line that tells a failure goes to stderr too (ErrorLead(): at the
    // journal's error priority under systemd), besides stdout: for `run`, whose failures
    // nobody sees otherwise.
    void TellFailuresOnStderr();

    // For a command whose failure the operation log tells: the latest log line goes to stderr
    // too, so a caller that reads only stderr (a script, the journal) learns why. kExitFailed.
    int FailAsLogged() const;
    platform::QtEventLoop& Loop() { return loop_; }
    platform::SingleInstance& Guard() { return guard_; }
    const Clock& SystemTime() const { return clock_; }

    // Writes pending profile values now; prints the error and returns kExitFailed when the
    // profile file cannot be written.
    int SyncProfile();

private:
    int Open(platform::QtProfile::Access access);

    SystemClock clock_;
    platform::SingleInstance guard_;
    std::unique_ptr<platform::QtProfile> profile_;
    platform::KeyringStore keyring_;
    bool locked_ = false;
    std::string dataFolder_;
    CliPrompts prompts_;
    platform::QtEventLoop loop_;
    std::unique_ptr<Document> doc_;
    std::unique_ptr<Controller> view_;
    int logListener_ = 0;
    int failureListener_ = 0;
    std::string lastLogLine_;  // CP932
};

// The message of kExitOtherCopy, for commands that check the guard themselves.
int OtherCopyRunning();

}  // namespace zentrova::cli
