#include "app/ZentrovaDoc.h"

namespace zentrova {

CZentrovaDoc::CZentrovaDoc(const Clock& clock, Profile& profile, const std::string& defaultFolder,
                           PasswordStorage passwords)
    : clock(clock), profile(profile), table(clock, &profile), passwords(passwords) {
    passwordPlace = LoadSettings(profile, defaultFolder, mail, notice, base, passwords);
    passwordAccount = mail.SmtpUser;
    // A missing or unreadable working copy leaves the table empty; the start goes on.
    table.LoadWorkingCopy(base.TempDir);
}

CZentrovaDoc::~CZentrovaDoc() {
    // With an empty table the working copy on disk stays as it is: a start that failed to load
    // it must not overwrite it with nothing.
    if (saveAtExit && table.Count > 0) table.SaveWorkingCopy(base.TempDir);
}

void CZentrovaDoc::SaveSettings(int selection) {
    const PasswordPlace place =
        zentrova::SaveSettings(profile, base, notice, selection, mail, passwords.keyring);
    if (!(selection & SaveMail)) return;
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
