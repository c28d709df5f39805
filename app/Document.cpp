#include "app/Document.h"

#include "text/Literal.h"

namespace zentrova {

Document::Document(const Clock& clock, Profile& profile, const std::string& defaultFolder,
                   PasswordStorage passwords, PasswordLookup lookup)
    : clock(clock), profile(profile), table(clock, &profile), passwords(passwords) {
    passwordPending_ = lookup == PasswordLookup::Later && passwords.keyring != nullptr;
    passwordPlace = LoadSettings(profile, defaultFolder, mail, notice, base,
                                 passwordPending_ ? PasswordStorage{} : passwords);
    passwordAccount = mail.SmtpUser;
    // A missing working copy leaves the table empty and the start goes on. One that is there
    // but cannot be read is no empty table: taken as one, its entries would be lost at the next
    // save and mailed again after a new read. From a work folder others may write nothing is
    // read: its working copy may be theirs.
    if (!WorkFolderProblem(WhenMissing::Make).empty()) return;
    // A missing table or sent-state file is an empty start, so only the reason matters here.
    const os::FileResult<WorkingCopyLoad> loaded = table.LoadWorkingCopy(base.TempDir);
    if (!loaded) workingCopyUnreadable = loaded.error();
}

Document::~Document() {
    // With an empty table the working copy on disk stays as it is: a start that failed to load
    // it must not overwrite it with nothing.
    if (saveAtExit && !workingCopyUnreadable && table.Count > 0 && WorkFolderProblem().empty())
        (void)table.SaveWorkingCopy(base.TempDir);  // at exit there is no one left to tell
}

std::string Document::WorkingCopyProblem() const {
    if (!workingCopyUnreadable) return std::string();
    return "作業用スケジュールデータを読み込めません。"_sj +
           os::FileErrorText(*workingCopyUnreadable);
}

std::string Document::WorkFolderProblem(WhenMissing missing) const {
    return zentrova::WorkFolderProblem(base.TempDir, missing);
}

bool Document::EnsurePassword() {
    if (!passwordPending_) return false;
    passwordPending_ = false;
    passwordPlace = TakeSmtpPassword(profile, mail, passwords);
    return true;
}

void Document::SaveSettings(SettingsSelection selection) {
    // A password never read would be stored as an empty one, which removes the keyring's item.
    if (SavesMail(selection)) EnsurePassword();
    const PasswordPlace place =
        zentrova::SaveSettings(profile, base, notice, selection, mail, passwords.keyring);
    if (!SavesMail(selection)) return;
    // The keyring names the password by its account: the old account's item would be left over.
    if (place.where == PasswordPlace::Keyring && passwordAccount != mail.SmtpUser) {
        MailSettings renamed;
        renamed.SmtpUser = passwordAccount;
        passwords.keyring->Clear(SmtpPasswordKey(renamed));
    }
    passwordAccount = mail.SmtpUser;
    passwordPlace = place;
}

}  // namespace zentrova
