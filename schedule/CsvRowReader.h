#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "schedule/ScheduleTable.h"

namespace zentrova {

namespace schedule {

// The rows of one read of a schedule file, from the line after the header on: a state machine
// fed with the rows' CP932 bytes piece by piece. Each row is parsed into a scratch entry and only
// an accepted row reaches a table slot, so a read can never touch a slot beyond the table's
// capacity. Every row that is not taken is noted in the report with the line it begins on.
// The file, its header line and its encoding are the caller's (ScheduleCsvReader.cpp).
class CsvRowReader {
public:
    // mode Replace or Merge; discardPast 1 drops rows that start before the current minute; the
    // read stops at a line start once counterLimit rows were counted; firstLine is the physical
    // line the rows begin on; separator parts the fields (',', ';' or '\t'); keepSources keeps
    // the options' calendar source bits (the working copy), else they are dropped.
    CsvRowReader(ScheduleTable& table, ScheduleTable::ReadMode mode, int discardPast,
                 int32_t counterLimit, bool keepSources, ImportReport& report, int32_t firstLine,
                 char separator);
    ~CsvRowReader();
    CsvRowReader(const CsvRowReader&) = delete;
    CsvRowReader& operator=(const CsvRowReader&) = delete;

    // The rest of the file could not be read: the table goes back to what it was.
    void Abandon();
    // Characters of the row being read were replaced on their way to CP932.
    void NoteReplacedCharacters();
    // Takes the bytes d[0, n) that follow the ones fed before; eof: no byte follows them.
    // Returns how many were consumed: fewer only when the read stopped, or when the last byte
    // needs the next one to be understood (a quote or a carriage return); the caller then
    // feeds that byte again in front of the next piece.
    std::size_t Feed(const char* d, std::size_t n, bool eof);
    // The file has ended: a last line without a line end still counts.
    void Finish();
    bool stopped() const;
    // Stores the new count and how the read ended.
    void Complete();

private:
    class Session;
    std::unique_ptr<Session> session_;
};

}  // namespace schedule
}  // namespace zentrova
