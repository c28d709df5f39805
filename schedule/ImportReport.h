#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "os/FileError.h"

// What one read of a schedule file did: how far it got, in which encoding, and every row it did
// not take (or took with characters replaced), by the physical line the row begins on. It is the
// read's result, returned by every reader: not opened (with the FileError), refused, read in
// part or read whole. The callers log it, show it and turn it into exit codes; the reader only
// records.
namespace zentrova {

enum class CsvEncoding {
    Cp932,
    Utf8,       // no byte-order mark: recognised by its header line
    Utf8Bom,    // written back with the mark
    ICalendar,  // an RFC 5545 calendar (UTF-8); written back as one
};

enum class RowProblem {
    BadDate,             // the date column is empty
    BadTime,             // no start-time column, one that shows no time, or a time out of range
    OutOfRange,          // year, month or day out of range
    InPast,              // dropped because past rows are discarded
    TableFull,           // a new row with no room left in the table
    OpenQuoteAtEnd,      // the file ended inside a quoted field
    DateForm,            // the date column is neither 2027/01/05 nor 2027-01-05 (with a time)
    BadEndTime,          // the end-time column is not blank and shows no time
    TwoStarts,           // the date column's time and the start-time column differ
    CharactersReplaced,  // taken, but characters CP932 cannot hold became "〓"
    // iCalendar events and occurrences (the note names the UID instead of a line):
    UnknownTimeZone,     // a TZID that neither the file nor the system knows
    BadRecurrence,       // an RRULE that cannot be expanded
    TooManyOccurrences,  // expansion stopped at its bound; the occurrences before it were taken
    RecurrenceSteps,     // expansion stopped at its step budget; the occurrences found were taken
    Cancelled,           // STATUS:CANCELLED
    AlarmMerged,         // taken, but an alarm mapping to a method already given was dropped
};

struct RowNote {
    int32_t line;  // 1-based physical line of the file where the row begins; 0 for iCalendar
    RowProblem problem;
    // iCalendar: the event's UID (CP932), followed by the occurrence's start for one occurrence
    // of a recurring event. Empty for CSV rows.
    std::string uid = {};
    bool operator==(const RowNote&) const = default;
};

// How a read ended. Every end before NulLine changed nothing at all.
enum class ReadEnd {
    NotOpened,    // the file could not be opened
    NoHeader,     // no line holds the header key: not a schedule file
    ReadError,    // the system reported an error while reading
    NotCalendar,  // iCalendar: no VCALENDAR could be parsed
    TooLarge,     // iCalendar: larger than a calendar file is read
    // iCalendar: more of one kind than a calendar may hold (see IcsLimits), refused unparsed:
    TooManyRules,      // RRULE and EXRULE
    TooManyDates,      // RDATE and EXDATE values
    TooManyTimeZones,  // VTIMEZONE
    TooManyEvents,     // VEVENT
    // iCalendar: the parse and expansion, in a process of their own, did not finish:
    TimeLimit,     // out of CPU time (or the wait for it ran out)
    MemoryLimit,   // out of memory
    ReaderFailed,  // it crashed
    Interrupted,   // the program was asked to end during the read
    NulLine,       // stopped at a line that begins with NUL; the rows before it were taken
    RowLimit,      // stopped after the most new rows one read takes; the rest was not read
    EndOfFile,     // read to its end
};

struct ImportReport {
    CsvEncoding encoding = CsvEncoding::Cp932;
    ReadEnd end = ReadEnd::NotOpened;
    int32_t stopLine = 0;       // NulLine, RowLimit: the line the read stopped at
    int32_t rowsTaken = 0;      // rows that added an entry or updated a matching one
    std::vector<RowNote> rows;  // in file order
    // The separator of the fields, as the header line tells it: ',', ';' or '\t'.
    char separator = ',';
    // NotOpened, ReadError: the file and what the system said, when it said something.
    std::optional<os::FileError> error;
    // NotCalendar: the line the calendar lacks at stopLine ("END:VEVENT"), when that is known.
    std::string missingLine;

    // Nothing was read: the table, its marks and the working copy are as they were.
    bool Failed() const;
    bool ReadToEnd() const { return end == ReadEnd::EndOfFile; }
    // What the commands tell as a failed read: nothing was read, or the read stopped at a line
    // that begins with NUL (rows before it were taken, the rest never looked at).
    bool FailedOrCutAtNul() const { return Failed() || end == ReadEnd::NulLine; }
    // The table does not hold all the file's new rows: the read stopped after the most new rows
    // one read takes, or new rows found the table full.
    bool RanOutOfRoom() const;
    // Rows that were not taken (every note but CharactersReplaced and AlarmMerged).
    int32_t RowsNotTaken() const;
    // A row was not taken for a fault of the file or of room, not just for lying in the past
    // or being cancelled.
    bool DroppedForErrors() const;
    bool HasProblem(RowProblem problem) const;
    // Whether the read is worth showing to the user beyond its outcome line.
    bool HasNotes() const {
        return !rows.empty() || end == ReadEnd::NulLine || end == ReadEnd::RowLimit ||
               separator != ',';
    }
};

// The CP932 texts a report is told with, shared by the log, the dialog and the command line.
namespace schedule {

// "日付が正しくありません" and so on.
const std::string& ProblemText(RowProblem problem);
// "CP932", "UTF-8", "UTF-8 (BOM付き)".
const std::string& EncodingName(CsvEncoding encoding);
// The one summary line: rows taken and not taken, the encoding.
std::string SummaryLine(const ImportReport& report);
// The separator a file was read with, when it is not a comma; empty for a comma.
std::string SeparatorLine(const ImportReport& report);
// Why a read changed nothing, or how it was cut short; empty for a read to the end.
std::string OutcomeLine(const ImportReport& report);
// "12 行目：日付が正しくありません" for one row.
std::string RowLine(const RowNote& note);
// The summary, the separator (if not a comma), the outcome (if any) and one line per row, at most
// maxRows of those, then "… ほか N 行" for the rest.
std::vector<std::string> Lines(const ImportReport& report, std::size_t maxRows);

}  // namespace schedule
}  // namespace zentrova
