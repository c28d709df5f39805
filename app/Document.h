#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/WorkFolderCleanup.h"
#include "os/FileError.h"
#include "ports/Clock.h"
#include "ports/Profile.h"
#include "schedule/ScheduleTable.h"
#include "settings/Settings.h"

namespace zentrova {

// When the document asks the keyring for the SMTP password: as it loads the settings, or on
// EnsurePassword, so that a desktop start paints its window before a D-Bus round trip (which
// may start the keyring's daemon, or raise its unlock prompt before the window exists).
enum class PasswordLookup { AtLoad, Later };

// The one document: the schedule table, the three settings records and two status values.
class Document {
public:
    // Loads the settings (defaultFolder, a native path, stands in for an empty TempDir and
    // ScheduleFile; passwords, where the SMTP password is kept), then the working copy from
    // TempDir. A working copy that is there but cannot be read is kept in
    // workingCopyUnreadable; the table stays empty.
    Document(const Clock& clock, Profile& profile, const std::string& defaultFolder,
             PasswordStorage passwords = {}, PasswordLookup lookup = PasswordLookup::AtLoad);
    // Writes the working copy when the table holds at least one entry and the working copy
    // could be read at the start.
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Saves the records after a settings dialog was confirmed. One that writes MailComSet first
    // asks the keyring, so that a password never read is not stored as an empty one.
    void SaveSettings(SettingsSelection selection);

    // Asks the keyring for the SMTP password if a document made with PasswordLookup::Later has
    // not yet: mail.SmtpPass, passwordPlace and passwordAccount are final only after it. Every
    // reader of the password calls it (the mail sent, the settings dialog, the save, the log).
    // True when this call asked.
    bool EnsurePassword();
    bool PasswordPending() const { return passwordPending_; }

    // Why the work folder (TempDir) cannot be used, CP932 text naming the folder and the fix;
    // empty when it can. See zentrova::WorkFolderProblem: the start makes a missing folder;
    // later checks leave one that went missing to fail where it is used, as it always did.
    std::string WorkFolderProblem(WhenMissing missing = WhenMissing::Accept) const;

    const Clock& clock;
    Profile& profile;
    ScheduleTable table;
    MailSettings mail;
    BaseSettings base;
    NoticeSettings notice;
    // The keyring (if any) beside the profile, and where the SMTP password was found at the
    // load or put by the latest save of MailComSet.
    const PasswordStorage passwords;
    PasswordPlace passwordPlace;
    // The account whose keyring item holds the password, so that a renamed account leaves none.
    std::string passwordAccount;
    int32_t notifyRunning = 0;
    int32_t mailBusyCount = 0;
    // False for a reader that must not touch the working copy that a running copy owns (the
    // command line's read-only commands): the destructor then writes nothing.
    bool saveAtExit = true;
    // A file of the working copy that is there but could not be read at the start: it still
    // holds the user's table and sent states, so nothing (working copy, backup) is written
    // over it and nothing is read into the table while this is set.
    std::optional<os::FileError> workingCopyUnreadable;
    // "作業用スケジュールデータを読み込めません。(path: reason)" (CP932), or empty.
    std::string WorkingCopyProblem() const;

private:
    bool passwordPending_ = false;
};

}  // namespace zentrova
