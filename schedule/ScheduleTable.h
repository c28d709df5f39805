#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ports/Clock.h"
#include "schedule/ImportReport.h"
#include "schedule/ScheduleEntry.h"

namespace zentrova {

class Profile;
namespace os {
class AtomicFile;
struct FileError;
}  // namespace os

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

    void KeepMarkedEntries();
    void PurgeBeforeWeekStart();

    // Schedule files (paths are native, UTF-8 here).
    //
    // Reads a schedule file, CP932 or UTF-8 (mode Replace or Merge; discardPast 1 drops rows
    // that start before the current minute). 0 read to the end; -1 nothing read and nothing
    // changed, marks included (not opened, no header line, or a read error); 1000 stopped after
    // 999 new rows, or read to the end but new rows were dropped because the table was full;
    // -k stopped at a line that begins with NUL, k = 1 + the rows taken. report, when given,
    // receives how the read ended, the encoding and every row not taken.
    int32_t ReadScheduleCsv(ReadMode mode, const std::string& path, int discardPast,
                            ImportReport* report = nullptr);
    // Writes the table in start order, replacing the file atomically, in the given encoding
    // (CP932 unless a file read as UTF-8 is written back). 0, or -1 when the file cannot be
    // written (then the old file, the marks and the profile stay as they were).
    int32_t WriteScheduleCsv(const std::string& path, CsvEncoding encoding = CsvEncoding::Cp932);
    // Writes the backup in the work folder as WriteScheduleCsv does, as one of the program's own
    // files (never through a symbolic link, never over another user's file) with the given
    // permission bits: those of the schedule file, so the copy is no more open than the file.
    int32_t WriteBackup(const std::string& path, unsigned mode);
    // Writes the working copy (table file and sent-state file) into folder, replacing both
    // together: after a crash at any point the next load finds the old pair or the new one.
    // 0; -1 when the table file cannot be written or the pair cannot be committed; -2 when the
    // sent-state file cannot be written. Neither file is replaced unless both could be written.
    int32_t SaveWorkingCopy(const std::string& folder);
    // Loads the working copy from folder (Replace), first finishing a save that a crash
    // interrupted after its commit point. 0; -1 when there is no table file or it holds no
    // table (or the interrupted save cannot be finished); -2 when there is no sent-state file
    // (every entry keeps SentState 0); -3 when a file of the pair is there but cannot be read
    // (not a regular file, no permission, a read error): the table is then left empty,
    // SentStatePath as it was, and *unreadable (when given) says which file and why. Nothing
    // may be written over such a pair: it still holds the table and its sent states.
    [[nodiscard]] int32_t LoadWorkingCopy(const std::string& folder,
                                          os::FileError* unreadable = nullptr);
    // Sets the entry's SentState and records it in the sent-state file at once. 0, or -1 when
    // it could not be recorded (the value is still in the table).
    int32_t SetSentState(int32_t position, uint16_t value);

    // What follows every successful write of the table, whatever the file's form: marks
    // cleared, ScheduleControl/ScheduleDataSave = 1.
    void AfterWrite();

    const Clock& clock() const { return clock_; }
    Profile* profile() const { return profile_; }

private:
    // ReadScheduleCsv with the row counter's stop value as a parameter: the working copy may
    // hold a full table, which a schedule file read (999 new rows at most) would cut short.
    int32_t ReadRows(ReadMode mode, const std::string& path, int discardPast, int32_t counterLimit,
                     ImportReport* report = nullptr);
    // Writes header and rows in the given order to an opened file; false on a write error.
    bool WriteRows(os::AtomicFile& file, const int32_t* order,
                   CsvEncoding encoding = CsvEncoding::Cp932) const;
    // Opens file, writes the whole table into it and commits it; 0 or -1.
    int32_t WriteWhole(os::AtomicFile& file, CsvEncoding encoding);
    // After a working-copy save that may have left the pair half replaced.
    void ForgetSentStateLines();

    // Keeps, in order, the entries for which keep(entry) is true.
    template <typename Pred>
    void Compact(Pred keep);

    const Clock& clock_;
    Profile* profile_;
};

}  // namespace zentrova
