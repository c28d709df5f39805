#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "os/FileError.h"
#include "ports/Clock.h"
#include "schedule/ImportReport.h"
#include "schedule/ScheduleEntry.h"

namespace zentrova {

class Profile;
namespace os {
class AtomicFile;
}  // namespace os

// What a load of the working copy found, when it could read what was there.
enum class WorkingCopyLoad {
    Loaded,        // the table and its sent states
    NoTable,       // no table file, or one that holds no table (or an interrupted save that
                   // cannot be finished): the table is empty
    NoSentStates,  // the table, but no sent-state file: every entry keeps SentState 0
};

// The document's table of appointments: 1000 fixed slots, the scan cursor, and the files it is
// read from and written to (schedule files and the working copy). Calendar arithmetic lives in
// schedule/Calendar.h, the test run's state in the test run, digests are values of notify/.
class ScheduleTable {
public:
    static constexpr int32_t ScheduleCapacity = 1000;
    // How a read treats the entries already in the table: Replace starts an empty table, Merge
    // matches rows with the entries and adds the others.
    enum class ReadMode { Replace, Merge };
    using enum ReadMode;

    // profile may be null: then WriteScheduleCsv records nothing in ScheduleControl.
    explicit ScheduleTable(const Clock& clock, Profile* profile = nullptr);

    int32_t ScanCursor = 0;
    std::vector<ScheduleEntry> Entries;  // ScheduleCapacity slots, allocated once
    std::string SentStatePath;           // a native path
    int32_t Count = 0;

    // Copies all fields of an entry (texts included).
    static void CopyEntry(const ScheduleEntry& source, ScheduleEntry& destination);

    // Positions 0..Count-1 in start order (ascending StartStamp; equal stamps in reverse table
    // order) into out[0..Count-1].
    void OrderByStart(int32_t* out) const;

    // Keeps the entries the latest read marked, and every calendar source's entry.
    void KeepMarkedEntries();
    // Keeps only the calendar sources' entries (a Replace read of the user's file starts from
    // them); returns how many.
    int32_t KeepSourceEntries();
    void PurgeBeforeWeekStart();

    // Schedule files (paths are native, UTF-8 here).
    //
    // Reads a schedule file, CP932 or UTF-8 (mode Replace or Merge; discardPast 1 drops rows
    // that start before the current minute). The report tells what happened: Failed(), nothing
    // read and nothing changed, marks included (not opened, with the reason in error; no header
    // line; or a read error); RanOutOfRoom(), stopped after 999 new rows, or read to the end but
    // new rows were dropped because the table was full; StoppedAtNul(), stopped at a line that
    // begins with NUL after rowsTaken rows; else read to the end. Besides: the encoding and every
    // row not taken.
    [[nodiscard]] ImportReport ReadScheduleCsv(ReadMode mode, const std::string& path,
                                               int discardPast);
    // Writes the table in start order, replacing the file atomically, in the given encoding
    // (CP932 unless a file read as UTF-8 is written back). The reason when the file cannot be
    // written (then the old file, the marks and the profile stay as they were).
    [[nodiscard]] os::FileStatus WriteScheduleCsv(const std::string& path,
                                                  CsvEncoding encoding = CsvEncoding::Cp932);
    // Writes the backup in the work folder as WriteScheduleCsv does, as one of the program's own
    // files (never through a symbolic link, never over another user's file) with the given
    // permission bits: those of the schedule file, so the copy is no more open than the file.
    [[nodiscard]] os::FileStatus WriteBackup(const std::string& path, unsigned mode);
    // Writes the working copy (table file and sent-state file) into folder, replacing both
    // together: after a crash at any point the next load finds the old pair or the new one.
    // The reason (naming the file of the pair, or the commit record) when the pair could not be
    // written; neither file is replaced unless both could be written.
    [[nodiscard]] os::FileStatus SaveWorkingCopy(const std::string& folder);
    // Loads the working copy from folder (Replace), first finishing a save that a crash
    // interrupted after its commit point. What it found (see WorkingCopyLoad), or which file of
    // the pair is there but cannot be read and why (not a regular file, a link, no permission, a
    // read error): the table is then left empty and SentStatePath as it was. Nothing may be
    // written over such a pair: it still holds the table and its sent states.
    [[nodiscard]] os::FileResult<WorkingCopyLoad> LoadWorkingCopy(const std::string& folder);
    // Sets the entry's SentState and records it in the sent-state file at once. The reason when
    // it could not be recorded (the value is still in the table): NotFound without a path when
    // there is no working copy to record it in.
    [[nodiscard]] os::FileStatus SetSentState(int32_t position, uint16_t value);

    // What follows every successful write of the table, whatever the file's form: marks
    // cleared, ScheduleControl/ScheduleDataSave = 1.
    void AfterWrite();

    const Clock& clock() const { return clock_; }
    Profile* profile() const { return profile_; }

private:
    // ReadScheduleCsv with the row counter's stop value as a parameter: the working copy may
    // hold a full table, which a schedule file read (999 new rows at most) would cut short.
    // Only the working copy says which calendar source an entry came from (keepSources): in
    // any other file those option bits are dropped, so the user's file never claims one.
    [[nodiscard]] ImportReport ReadRows(ReadMode mode, const std::string& path, int discardPast,
                                        int32_t counterLimit, bool keepSources = false);
    // Writes header and rows in the given order to an opened file; false on a write error.
    [[nodiscard]] bool WriteRows(os::AtomicFile& file, const int32_t* order, int32_t rows,
                                 CsvEncoding encoding = CsvEncoding::Cp932) const;
    // Opens file, writes the whole table into it and commits it; 0 or -1.
    [[nodiscard]] os::FileStatus WriteWhole(os::AtomicFile& file, CsvEncoding encoding);
    // After a working-copy save that may have left the pair half replaced.
    void ForgetSentStateLines();

    // Keeps, in order, the entries for which keep(entry) is true.
    template <typename Pred>
    void Compact(Pred keep);

    const Clock& clock_;
    Profile* profile_;
};

}  // namespace zentrova
