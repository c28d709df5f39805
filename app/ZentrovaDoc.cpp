#include "app/ZentrovaDoc.h"

namespace zentrova {

CZentrovaDoc::CZentrovaDoc(const Clock& clock, Profile& profile, const std::string& defaultFolder,
                           PasswordStorage passwords)
    : clock(clock), profile(profile), table(clock, &profile), passwords(passwords) {
    passwordPlace = LoadSettings(profile, defaultFolder, mail, notice, base, passwords);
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
    if (selection & SaveMail) passwordPlace = place;
}

}  // namespace zentrova
