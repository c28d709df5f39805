#include "app/ZentrovaDoc.h"

#include "text/Literal.h"

namespace zentrova {

CZentrovaDoc::CZentrovaDoc(const Clock& clock, Profile& profile, const std::string& defaultFolder)
    : clock(clock), profile(profile), table(clock, &profile) {
    LoadSettings(profile, defaultFolder, mail, notice, base);
    // A missing working copy leaves the table empty and the start goes on. One that is there
    // but cannot be read is no empty table: taken as one, its entries would be lost at the next
    // save and mailed again after a new read.
    os::FileError error;
    if (table.LoadWorkingCopy(base.TempDir, &error) == -3) workingCopyUnreadable = error;
}

CZentrovaDoc::~CZentrovaDoc() {
    // With an empty table the working copy on disk stays as it is: a start that failed to load
    // it must not overwrite it with nothing.
    if (saveAtExit && !workingCopyUnreadable && table.Count > 0)
        table.SaveWorkingCopy(base.TempDir);
}

std::string CZentrovaDoc::WorkingCopyProblem() const {
    if (!workingCopyUnreadable) return std::string();
    return "作業用スケジュールデータを読み込めません。"_sj +
           os::FileErrorText(*workingCopyUnreadable);
}

void CZentrovaDoc::SaveSettings(int selection) {
    zentrova::SaveSettings(profile, base, notice, selection, mail);
}

}  // namespace zentrova
