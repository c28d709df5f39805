#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ports/Clock.h"
#include "schedule/ScheduleEntry.h"

namespace zentrova {

class Profile;

// The document's table of appointments: 1000 fixed slots, the scan cursor, the test-run
// members and the digest buffers.
class ScheduleTable {
public:
    static constexpr int32_t ScheduleCapacity = 1000;
    enum ReadMode : int { Replace = 1, Merge = 2 };

    // profile may be null: then WriteScheduleCsv records nothing in ScheduleControl.
    explicit ScheduleTable(const Clock& clock, Profile* profile = nullptr);

    int32_t ScanCursor = 0;
    int32_t TestCursor = 0;
    CalendarTime TestNow{};
    CalendarTime TestEnd{};
    CalendarTime TestLastDaily{};
    CalendarTime TestLastWeekly{};
    std::vector<ScheduleEntry> Entries;  // ScheduleCapacity slots, allocated once
    std::array<int32_t, 200> YearStart{};
    std::string SentStatePath;  // CP932
    int32_t WeekdayBase = 0;
    std::string DigestTitle;  // at most 255 bytes
    std::string DigestText;   // at most 25,599 bytes
    int32_t Count = 0;

    // Copies all fields of an entry (texts included).
    static void CopyEntry(const ScheduleEntry& source, ScheduleEntry& destination);

    // Positions 0..Count-1 in start order (ascending StartStamp; equal stamps in reverse table
    // order) into out[0..Count-1].
    void OrderByStart(int32_t* out) const;

    // Day number (1 = 1900/01/01) and minute of day of t. Always returns 1.
    int DayNumber(const CalendarTime& t, int32_t* dayNumber, int32_t* minuteOfDay) const;
    // Calendar date of a day number; -1 (outputs untouched) outside 0..73049.
    int DateFromDayNumber(int32_t dayNumber, int* year, int* month, int* day) const;
    // Weekday (0 = Sunday) of a day number.
    int Weekday(int32_t dayNumber) const;
    // day number * 1440 + minute of day.
    int32_t MinuteNumber(const CalendarTime& t) const;

    void KeepMarkedEntries();
    void PurgeBeforeWeekStart();

    // Schedule files (paths are CP932).
    int32_t ReadScheduleCsv(int mode, const std::string& path, int discardPast);
    int32_t WriteScheduleCsv(const std::string& path);
    int32_t SaveWorkingCopy(const std::string& folder);
    int32_t LoadWorkingCopy(const std::string& folder);
    int32_t SetSentState(int32_t position, uint16_t value);

    const Clock& clock() const { return clock_; }
    Profile* profile() const { return profile_; }

private:
    // Keeps, in order, the entries for which keep(entry) is true.
    template <typename Pred>
    void Compact(Pred keep);

    const Clock& clock_;
    Profile* profile_;
};

}  // namespace zentrova
