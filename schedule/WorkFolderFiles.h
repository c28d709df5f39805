#pragma once

// The names of the files the program keeps in the work folder (the basic setting TempDir).
namespace zentrova::schedule {

// The working copy: the table as a schedule file, its sent-state file (one fixed-width line
// per row), and the commit record that exists only while a save replaces both.
inline constexpr char kTable[] = "$$$_ScheduleSaveData.csv";
inline constexpr char kSentState[] = "$$$_ScheduleSaveData.csv.usSndFlag";
inline constexpr char kCommitRecord[] = "$$$_ScheduleSaveData.csv.commit";

// The table as it was before the latest read by a file command or the reload.
inline constexpr char kBackup[] = "ScheduleBackupData.csv";

}  // namespace zentrova::schedule
