#pragma once

#include <cstdint>
#include <string>

#include "app/WorkFolderCleanup.h"
#include "ports/Clock.h"
#include "ports/Profile.h"
#include "schedule/ScheduleTable.h"
#include "settings/Settings.h"

namespace zentrova {

// The one document: the schedule table, the three settings records and two status values.
class CZentrovaDoc {
public:
    // Loads the settings (defaultFolder, a native path, stands in for an empty TempDir and
    // ScheduleFile), then the working copy from TempDir.
    CZentrovaDoc(const Clock& clock, Profile& profile, const std::string& defaultFolder);
    // Writes the working copy when the table holds at least one entry.
    ~CZentrovaDoc();
    CZentrovaDoc(const CZentrovaDoc&) = delete;
    CZentrovaDoc& operator=(const CZentrovaDoc&) = delete;

    // Saves the records after a settings dialog was confirmed (selection: SaveBase / SaveMail
    // bits; 3 for the notice-method dialog).
    void SaveSettings(int selection);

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
    int32_t notifyRunning = 0;
    int32_t mailBusyCount = 0;
    // False for a reader that must not touch the working copy that a running copy owns (the
    // command line's read-only commands): the destructor then writes nothing.
    bool saveAtExit = true;
};

}  // namespace zentrova
