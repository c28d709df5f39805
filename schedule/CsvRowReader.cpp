#include "schedule/CsvRowReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "schedule/Calendar.h"
#include "schedule/CellForms.h"
#include "schedule/EntryMatch.h"
#include "schedule/ImportReport.h"
#include "schedule/ScheduleCsvFormat.h"
#include "schedule/ScheduleTable.h"
#include "script/ScriptText.h"
#include "text/Encoding.h"

// The row and field parsing of the schedule file reader.
namespace zentrova::schedule {
namespace {

// A field may run this far past the limit before it is cut, so that a marker or a doubled quote
// that begins below the limit is seen whole when the cut point is chosen.
constexpr std::size_t kCutSlack = 16;
// Columns from 18 on are never stored; the column index stops growing there.
constexpr int kLastColumn = 19;

using schedule::DateInRange;
using schedule::TimeInRange;

bool StartsBefore(const CalendarTime& a, const CalendarTime& b) {
    const int fa[] = {a.year, a.month, a.day, a.hour, a.minute};
    const int fb[] = {b.year, b.month, b.day, b.hour, b.minute};
    for (int k = 0; k < 5; ++k) {
        if (fa[k] != fb[k]) return fa[k] < fb[k];
    }
    return false;
}

// Finds the next separator, double quote and line feed in one buffer. Each kind is searched with
// memchr from where the previous hit of that kind lay behind the scan, so every byte is looked
// at at most once per kind.
class DelimiterFinder {
public:
    enum Kind { Separator, Quote, LineFeed };

    DelimiterFinder(const char* data, std::size_t size, char separator)
        : data_(data), size_(size), chars_{separator, '"', '\n'} {}

    std::size_t Next(Kind kind, std::size_t from) {
        std::size_t& at = next_[kind];
        if (known_[kind] && at >= from) return at;
        const void* hit = std::memchr(data_ + from, chars_[kind], size_ - from);
        at = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data_) : size_;
        known_[kind] = true;
        return at;
    }

private:
    const char* data_;
    std::size_t size_;
    const char chars_[3];
    std::size_t next_[3] = {};
    bool known_[3] = {};
};

}  // namespace

class CsvRowReader::Session {
public:
    Session(ScheduleTable& table, ScheduleTable::ReadMode mode, int discardPast,
            int32_t counterLimit, bool keepSources, ImportReport& report, int32_t firstLine,
            char separator)
        : table_(table),
          mode_(mode),
          discardPast_(discardPast == 1),
          counterLimit_(counterLimit),
          sourceBits_(keepSources ? kSourceBits : 0),
          report_(report),
          // The table as it was, so that a read that fails halfway can give it back.
          saved_(table.Entries.begin(), table.Entries.begin() + table.Count),
          separator_(separator),
          line_(firstLine),
          rowLine_(firstLine) {
        if (discardPast_) now_ = table_.clock().Now();
        for (int32_t i = 0; i < table_.Count; ++i) table_.Entries[i].Options &= ~ImportMark;
        // A calendar source's entries are not the file's to replace.
        p_ = mode_ == ScheduleTable::Merge ? table_.Count : table_.KeepSourceEntries();
        BeginRow();
    }

    // The rest of the file could not be read: the table goes back to what it was.
    void Abandon() {
        std::copy(saved_.begin(), saved_.end(), table_.Entries.begin());
        table_.Count = static_cast<int32_t>(saved_.size());
    }

    // Characters of the row being read were replaced on their way to CP932.
    void NoteReplacedCharacters() { rowReplaced_ = true; }

    // Takes the bytes d[0, n) that follow the ones fed before; eof: no byte follows them.
    // Returns how many were consumed: fewer only when the read stopped, or when the last byte
    // needs the next one to be understood (a quote or a carriage return); the caller then
    // feeds that byte again in front of the next piece.
    std::size_t Feed(const char* d, std::size_t n, bool eof) {
        DelimiterFinder finder(d, n, separator_);
        std::size_t i = 0;
        needMore_ = false;
        while (i < n && !stopped_ && !needMore_) {
            if (atLineStart_) {
                if (d[i] == '\0') {
                    Stop(ReadEnd::NulLine);
                    break;
                }
                if (counter_ >= counterLimit_) {
                    Stop(ReadEnd::RowLimit);
                    break;
                }
                atLineStart_ = false;
            }
            if (state_ == State::Quoted) {
                i = ScanQuoted(d, i, n, eof, finder);
            } else if (state_ == State::AfterClose) {
                if (d[i] == separator_) ++i;
                BeginField();
            } else {
                i = ScanUnquoted(d, i, n, eof, finder);
            }
        }
        return i;
    }

    // The file has ended: a last line without a line end still counts.
    void Finish() {
        if (stopped_) return;
        if (state_ == State::Quoted) {
            // An unclosed quoted field: the row is not taken.
            report_.rows.push_back({rowLine_, RowProblem::OpenQuoteAtEnd});
            return;
        }
        if (atLineStart_) return;
        if (state_ == State::AfterClose) BeginField();
        FinishRow();
    }

    bool stopped() const { return stopped_; }

    // Stores the new count and how the read ended.
    void Complete() {
        table_.Count = p_;
        if (!stopped_) {
            report_.end = ReadEnd::EndOfFile;
        } else {
            report_.end = stoppedBy_;
            report_.stopLine = line_;
        }
    }

private:
    enum class State { Unquoted, Quoted, AfterClose };

    void Stop(ReadEnd end) {
        stoppedBy_ = end;
        stopped_ = true;
    }

    // The text of a field ends at end; a carriage return right before a line feed belongs to
    // the line end, not to the field.
    static std::size_t ContentEnd(const char* d, std::size_t i, std::size_t end, std::size_t lf) {
        if (end == lf && end > i && d[end - 1] == '\r') return end - 1;
        return end;
    }

    std::size_t ScanUnquoted(const char* d, std::size_t i, std::size_t n, bool eof,
                             DelimiterFinder& finder) {
        const std::size_t lf = finder.Next(DelimiterFinder::LineFeed, i);
        std::size_t k = std::min(finder.Next(DelimiterFinder::Separator, i), lf);
        k = std::min(finder.Next(DelimiterFinder::Quote, i), k);
        if (k == n) return AppendToPieceEnd(d, i, n, eof);
        Append(d + i, ContentEnd(d, i, k, lf) - i);
        if (d[k] == separator_) {
            TakeColumn();
            NextColumn();
        } else if (d[k] == '"') {
            // Text before an opening quote is not part of the field.
            if (target_) target_->clear();
            full_ = false;
            state_ = State::Quoted;
        } else {
            FinishRow();
            NextLine();
            rowLine_ = line_;
        }
        return k + 1;
    }

    std::size_t ScanQuoted(const char* d, std::size_t i, std::size_t n, bool eof,
                           DelimiterFinder& finder) {
        const std::size_t lf = finder.Next(DelimiterFinder::LineFeed, i);
        const std::size_t k = std::min(finder.Next(DelimiterFinder::Quote, i), lf);
        if (k == n) return AppendToPieceEnd(d, i, n, eof);
        Append(d + i, ContentEnd(d, i, k, lf) - i);
        if (d[k] == '\n') {
            Append(LineBreakMarker, LineBreakMarkerLength);
            NextLine();
            return k + 1;
        }
        if (k + 1 == n && !eof) {
            needMore_ = true;  // a doubled quote or the closing one: the next byte tells
            return k;
        }
        if (k + 1 < n && d[k + 1] == '"') {
            // A doubled quote is one literal quote; the body keeps the doubled form, which is
            // how its script string holds a quote.
            if (target_ == &row_.Body) {
                Append("\"\"", 2);
            } else {
                Append("\"", 1);
            }
            return k + 2;
        }
        TakeColumn();
        if (j_ < kLastColumn) ++j_;
        state_ = State::AfterClose;
        return k + 1;
    }

    // No delimiter before the end of the piece: all of it belongs to the field, except a
    // final carriage return, which may turn out to be half of a line end.
    std::size_t AppendToPieceEnd(const char* d, std::size_t i, std::size_t n, bool eof) {
        if (!eof && d[n - 1] == '\r') {
            Append(d + i, n - 1 - i);
            needMore_ = true;
            return n - 1;
        }
        Append(d + i, n - i);
        return n;
    }

    std::string* TargetOf(int column) {
        switch (column) {
            case 3:
                return &row_.Subject;
            case 4:
                return &row_.Body;
            case 15:
                return &row_.To;
            case 16:
                return &row_.Cc;
            case 17:
                return &row_.Bcc;
            case 12:
            case 13:
                return nullptr;
            default:
                return column < 18 ? &number_ : nullptr;
        }
    }

    void NextLine() {
        ++line_;
        atLineStart_ = true;
    }

    void BeginRow() {
        j_ = 0;
        rowHasText_ = false;
        rowReplaced_ = false;
        BeginField();
    }

    void NextColumn() {
        if (j_ < kLastColumn) ++j_;
        BeginField();
    }

    void BeginField() {
        state_ = State::Unquoted;
        target_ = TargetOf(j_);
        full_ = false;
        if (target_) target_->clear();
    }

    void Append(const char* s, std::size_t len) {
        if (len != 0) rowHasText_ = true;
        if (!target_ || full_ || len == 0) return;
        std::string& t = *target_;
        const std::size_t room = kFieldLimit + kCutSlack - t.size();
        if (len <= room) {
            t.append(s, len);
            return;
        }
        t.append(s, room);
        CutField();
        full_ = true;  // the rest of the field is scanned for its structure but not kept
    }

    void CutField() {
        std::string& t = *target_;
        if (t.size() <= kFieldLimit) return;
        t.resize(target_ == &row_.Body ? script::ScriptTextPrefixLength(t, kFieldLimit)
                                       : text::Cp932PrefixLength(t, kFieldLimit));
    }

    void TakeColumn() {
        if (target_) CutField();
        const std::string_view field(number_);
        switch (j_) {
            case 0:
                TakeDate(field);
                break;
            case 1:
                TakeStartTime(field);
                break;
            case 2:
                TakeEndTime(field);
                break;
            case 5:
            case 6:
            case 7:
            case 8:
            case 9:
                if (schedule::ParseInteger(field) != 0)
                    row_.Methods |= static_cast<uint16_t>(1u << (j_ - 5));
                break;
            case 10:
                row_.DaysBefore = schedule::ParseInteger(field);
                break;
            case 11:
                row_.TimeBeforeMinutes = schedule::MinutesFromHours(field);
                break;
            case 14:
                row_.Options =
                    static_cast<uint16_t>(static_cast<uint32_t>(schedule::ParseInteger(field)) &
                                          ~static_cast<uint32_t>(kSourceBits & ~sourceBits_));
                break;
            default:
                break;  // texts are already in place; the other columns are not stored
        }
    }

    // Column 0 starts the row afresh, then stores the date and keeps a time written after it.
    void TakeDate(std::string_view field) {
        row_.SentState = 0;
        row_.TestSentState = 0;
        row_.Methods = 0;
        row_.Options = 0;
        row_.DaysBefore = 0;
        row_.TimeBeforeMinutes = 0;
        row_.EndHour = -1;
        row_.EndMinute = -1;
        row_.Subject.clear();
        row_.Body.clear();
        row_.To.clear();
        row_.Cc.clear();
        row_.Bcc.clear();
        row_.Start = CalendarTime{};
        row_.StartStamp = 0;
        row_.SentStateLine = -1;
        cellProblem_.reset();
        const DateCell date = ReadDateCell(field);
        date_ = date.read;
        dateTime_ = date.time;
        if (date.read != CellRead::Read) return;
        row_.Start.year = date.year;
        row_.Start.month = date.month;
        row_.Start.day = date.day;
    }

    // A blank start cell takes the date column's time, else midnight as always.
    void TakeStartTime(std::string_view field) {
        const TimeCell start = ReadTimeCell(field);
        std::optional<TimeOfDay> time = dateTime_;
        if (start.read == CellRead::Unreadable) {
            NoteCellProblem(RowProblem::BadTime);
        } else if (start.read == CellRead::Read) {
            if (time && *time != start.time) NoteCellProblem(RowProblem::TwoStarts);
            time = start.time;
        }
        if (time) {
            row_.Start.hour = time->hour;
            row_.Start.minute = time->minute;
        }
        row_.StartStamp = schedule::MinuteNumber(row_.Start);
        row_.Start.weekday = schedule::Weekday(schedule::DayNumber(row_.Start));
    }

    void TakeEndTime(std::string_view field) {
        const TimeCell end = ReadTimeCell(field);
        if (end.read == CellRead::Unreadable) NoteCellProblem(RowProblem::BadEndTime);
        if (end.read != CellRead::Read) {
            row_.EndHour = -1;
            row_.EndMinute = -1;
            return;
        }
        row_.EndHour = end.time.hour;
        row_.EndMinute = end.time.minute;
    }

    // The first cell of the row that did not read; the row is reported for it.
    void NoteCellProblem(RowProblem problem) {
        if (!cellProblem_) cellProblem_ = problem;
    }

    // The line ended outside quotes: its rest is the row's last field.
    void FinishRow() {
        const int last = j_;
        TakeColumn();
        // A blank line, or one of empty fields as spreadsheets write for an empty row, holds no
        // appointment, so there is nothing to report about it.
        if (rowHasText_) {
            if (const std::optional<RowProblem> problem = ProblemOf(last)) {
                report_.rows.push_back({rowLine_, *problem});
            } else if (Accept() && rowReplaced_) {
                report_.rows.push_back({rowLine_, RowProblem::CharactersReplaced});
            }
        }
        BeginRow();
    }

    // Why a finished row whose last column was last cannot be taken; nothing when it can.
    std::optional<RowProblem> ProblemOf(int last) const {
        if (date_ == CellRead::Blank) return RowProblem::BadDate;
        if (date_ == CellRead::Unreadable) return RowProblem::DateForm;
        if (cellProblem_ == RowProblem::BadTime || last == 0 || !TimeInRange(row_.Start))
            return RowProblem::BadTime;
        if (cellProblem_) return *cellProblem_;
        if (!DateInRange(row_.Start)) return RowProblem::OutOfRange;
        // Only a row that reaches its notice columns is judged by its start.
        if (discardPast_ && last >= 7 && StartsBefore(row_.Start, now_)) return RowProblem::InPast;
        return std::nullopt;
    }

    // Takes the row as a new entry or onto the matching one; false when there was no room.
    bool Accept() {
        if (mode_ == ScheduleTable::Merge) {
            const int32_t k = schedule::FindMatch(table_.Entries.data(), p_, row_);
            if (k >= 0) {
                // The same appointment: its notification progress and its sent-state line stay.
                schedule::TakeOnto(table_.Entries[k], row_);
                ++report_.rowsTaken;
                return true;
            }
        }
        if (p_ >= ScheduleTable::ScheduleCapacity) {
            // A full table takes no new row; the read goes on so that later rows still match.
            report_.rows.push_back({rowLine_, RowProblem::TableFull});
            return false;
        }
        row_.Options |= ImportMark;
        std::swap(table_.Entries[p_], row_);
        ++p_;
        ++counter_;
        ++report_.rowsTaken;
        return true;
    }

    ScheduleTable& table_;
    const ScheduleTable::ReadMode mode_;
    const bool discardPast_;
    const int32_t counterLimit_;
    const uint16_t sourceBits_;  // the option bits of a calendar source that a row may carry
    ImportReport& report_;
    const std::vector<ScheduleEntry> saved_;
    CalendarTime now_{};
    const char separator_;

    int32_t line_;     // the physical line being read
    int32_t rowLine_;  // the line the current row began on
    bool rowHasText_ = false;
    bool rowReplaced_ = false;
    CellRead date_ = CellRead::Blank;
    std::optional<TimeOfDay> dateTime_;      // a time written after the date
    std::optional<RowProblem> cellProblem_;  // a time cell not taken as it stands
    bool atLineStart_ = true;
    bool stopped_ = false;
    bool needMore_ = false;

    int32_t p_ = 0;
    int j_ = 0;
    State state_ = State::Unquoted;
    std::string* target_ = nullptr;
    bool full_ = false;
    ScheduleEntry row_;
    std::string number_;

    int32_t counter_ = 1;
    ReadEnd stoppedBy_ = ReadEnd::EndOfFile;
};

CsvRowReader::CsvRowReader(ScheduleTable& table, ScheduleTable::ReadMode mode, int discardPast,
                           int32_t counterLimit, bool keepSources, ImportReport& report,
                           int32_t firstLine, char separator)
    : session_(std::make_unique<Session>(table, mode, discardPast, counterLimit, keepSources,
                                         report, firstLine, separator)) {}

CsvRowReader::~CsvRowReader() = default;

void CsvRowReader::Abandon() { session_->Abandon(); }

void CsvRowReader::NoteReplacedCharacters() { session_->NoteReplacedCharacters(); }

std::size_t CsvRowReader::Feed(const char* d, std::size_t n, bool eof) {
    return session_->Feed(d, n, eof);
}

void CsvRowReader::Finish() { session_->Finish(); }

bool CsvRowReader::stopped() const { return session_->stopped(); }

void CsvRowReader::Complete() { session_->Complete(); }

}  // namespace zentrova::schedule
