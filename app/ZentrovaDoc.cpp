#include "app/ZentrovaDoc.h"

namespace zentrova {

CZentrovaDoc::CZentrovaDoc(const Clock& clock, Profile& profile, const std::string& defaultFolder)
    : clock(clock), profile(profile), table(clock, &profile) {
    LoadSettings(profile, defaultFolder, mail, notice, base);
    // A missing or unreadable working copy leaves the table empty; the start goes on. From a
    // work folder others may write nothing is read: its working copy may be theirs.
    if (WorkFolderProblem(WhenMissing::Make).empty()) table.LoadWorkingCopy(base.TempDir);
}

CZentrovaDoc::~CZentrovaDoc() {
    // With an empty table the working copy on disk stays as it is: a start that failed to load
    // it must not overwrite it with nothing.
    if (saveAtExit && table.Count > 0 && WorkFolderProblem().empty())
        table.SaveWorkingCopy(base.TempDir);
}

std::string CZentrovaDoc::WorkFolderProblem(WhenMissing missing) const {
    return zentrova::WorkFolderProblem(base.TempDir, missing);
}

void CZentrovaDoc::SaveSettings(int selection) {
    zentrova::SaveSettings(profile, base, notice, selection, mail);
}

}  // namespace zentrova
