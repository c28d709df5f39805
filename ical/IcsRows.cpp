/*
 * Turns an expansion into a flat byte string and back, so it can cross from the child process that
 * expands a calendar, and then places the decoded rows into the schedule table. Writer appends
 * 64-bit integers in the machine's own byte order and length-prefixed texts; Reader takes them off
 * the front in the same order. Decode must read every field exactly as Encode writes it. A failed
 * read in Reader is sticky: it empties what is left, so every later read also fails and returns
 * zero.
 */
#include "ical/IcsRows.h"

#include <cstdint>
#include <cstring>

#include "schedule/EntryMatch.h"

namespace zentrova::ical {
namespace {

class Writer {
public:
    void Int(int64_t v) { bytes_.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void Text(const std::string& s) {
        Int(static_cast<int64_t>(s.size()));
        bytes_ += s;
    }
    std::string Take() { return std::move(bytes_); }

private:
    std::string bytes_;
};

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    bool Ok() const { return ok_; }
    bool AtEnd() const { return bytes_.empty(); }

    int64_t Int() {
        int64_t v = 0;
        // Fewer than eight bytes left fails the whole decode rather than reading past the end.
        if (bytes_.size() < sizeof v) return Fail();
        std::memcpy(&v, bytes_.data(), sizeof v);
        bytes_.remove_prefix(sizeof v);
        return v;
    }
    template <typename T>
    void Int(T& out) {
        // Each field gets the 64-bit value cast to its own type, so a narrow field keeps only what
        // that cast leaves.
        out = static_cast<T>(Int());
    }
    void Text(std::string& out) {
        const int64_t n = Int();
        // A negative length, or one longer than what is left, fails: a length of 10 with 6 bytes
        // left stops the decode.
        if (n < 0 || static_cast<uint64_t>(n) > bytes_.size()) {
            Fail();
            return;
        }
        out.assign(bytes_.substr(0, static_cast<std::size_t>(n)));
        bytes_.remove_prefix(static_cast<std::size_t>(n));
    }
    // A count of items that must each take at least one number.
    std::size_t Count() {
        const int64_t n = Int();
        // Bounding the count by the bytes left keeps a corrupt count from driving a huge loop: 40
        // bytes left allow at most 5 items.
        if (n < 0 || static_cast<uint64_t>(n) > bytes_.size() / sizeof(int64_t)) return Fail();
        return static_cast<std::size_t>(n);
    }

private:
    int64_t Fail() {
        ok_ = false;
        bytes_ = {};
        return 0;
    }

    std::string_view bytes_;
    bool ok_ = true;
};

// The fields of a start the reader fills in (the zone's name is left behind: it points into
// the child's memory).
void PutTime(Writer& w, const CalendarTime& t) {
    for (int v : {t.year, t.month, t.day, t.hour, t.minute, t.second, t.weekday}) w.Int(v);
}

void GetTime(Reader& r, CalendarTime& t) {
    // Reset first, so the fields the encoding does not carry keep their defaults instead of stale
    // values.
    t = CalendarTime{};
    for (int* v : {&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second, &t.weekday}) {
        r.Int(*v);
    }
}

}  // namespace

std::string Encode(const Expansion& expansion) {
    Writer w;
    w.Int(expansion.calendar);
    w.Int(static_cast<int64_t>(expansion.notes.size()));
    for (const RowNote& n : expansion.notes) {
        w.Int(n.line);
        w.Int(static_cast<int64_t>(n.problem));
        w.Text(n.uid);
    }
    w.Int(static_cast<int64_t>(expansion.rows.size()));
    for (const Row& row : expansion.rows) {
        const ScheduleEntry& e = row.entry;
        for (int64_t v :
             {int64_t{e.Methods}, int64_t{e.Options}, int64_t{e.EndHour}, int64_t{e.EndMinute},
              int64_t{e.TimeBeforeMinutes}, int64_t{e.DaysBefore}, int64_t{e.StartStamp}}) {
            w.Int(v);
        }
        PutTime(w, e.Start);
        for (const std::string* s : {&e.Subject, &e.Body, &e.To, &e.Cc, &e.Bcc, &row.label}) {
            w.Text(*s);
        }
    }
    return w.Take();
}

std::optional<Expansion> Decode(std::string_view bytes) {
    Reader r(bytes);
    Expansion expansion;
    expansion.calendar = r.Int() != 0;
    const std::size_t notes = r.Count();
    for (std::size_t i = 0; i < notes && r.Ok(); ++i) {
        // The placeholder values are overwritten by the three reads below.
        RowNote& n = expansion.notes.emplace_back(RowNote{0, RowProblem::BadDate});
        r.Int(n.line);
        r.Int(n.problem);
        r.Text(n.uid);
    }
    const std::size_t rows = r.Count();
    for (std::size_t i = 0; i < rows && r.Ok(); ++i) {
        Row& row = expansion.rows.emplace_back();
        ScheduleEntry& e = row.entry;
        r.Int(e.Methods);
        r.Int(e.Options);
        r.Int(e.EndHour);
        r.Int(e.EndMinute);
        r.Int(e.TimeBeforeMinutes);
        r.Int(e.DaysBefore);
        r.Int(e.StartStamp);
        GetTime(r, e.Start);
        for (std::string* s : {&e.Subject, &e.Body, &e.To, &e.Cc, &e.Bcc, &row.label}) {
            r.Text(*s);
        }
    }
    // Trailing bytes count as a broken encoding, just as a short one does.
    if (!r.Ok() || !r.AtEnd()) return std::nullopt;
    return expansion;
}

void TakeRows(ScheduleTable& table, ScheduleTable::ReadMode mode, std::vector<Row>& rows,
              ImportReport& report) {
    // Clearing ImportMark on every entry leaves it only on the entries this read adds.
    for (int32_t i = 0; i < table.Count; ++i) table.Entries[i].Options &= ~ImportMark;
    // p is the next free slot: after the last entry when merging, else the count KeepSourceEntries
    // returns.
    int32_t p = mode == ScheduleTable::Merge ? table.Count : table.KeepSourceEntries();
    for (Row& r : rows) {
        ScheduleEntry& row = r.entry;
        const int32_t k =
            mode == ScheduleTable::Merge ? schedule::FindMatch(table.Entries.data(), p, row) : -1;
        if (k >= 0) {
            schedule::TakeOnto(table.Entries[k], row);
        } else if (p >= ScheduleTable::ScheduleCapacity) {
            report.rows.push_back({0, RowProblem::TableFull, std::move(r.label)});
            continue;
        } else {
            row.Options |= ImportMark;
            table.Entries[p++] = std::move(row);
        }
        ++report.rowsTaken;
    }
    // Setting Count to p drops, in a replace read, any old entries past the rows just written.
    table.Count = p;
    report.end = ReadEnd::EndOfFile;
}

}  // namespace zentrova::ical
