#include "ical/IcsCounts.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

namespace zentrova::ical {
namespace {

// Longer names than this are none of those counted.
constexpr std::size_t kKeptName = 12;
// Longer BEGIN and END values than this are cut: no component a calendar holds has one.
constexpr std::size_t kKeptValue = 64;

// Walks the unfolded characters of one content line at a time.
class Unfolder {
public:
    explicit Unfolder(std::string_view data) : data_(data) {}

    // A byte-order mark is no character of the first line. Only the layout passes it over: the
    // counts must count a line alone as they count it within the file.
    void SkipByteOrderMark() {
        if (at_ == 0 && data_.starts_with("\xEF\xBB\xBF")) at_ = 3;
    }

    bool AtEnd() const { return at_ >= data_.size(); }
    std::size_t Offset() const { return at_; }
    // The physical line (1-based) the next character is on.
    int32_t Line() const { return line_; }

    // The next character of the current line, or nothing at its end (the line break is taken).
    bool Next(char& c) {
        while (at_ < data_.size()) {
            const char here = data_[at_];
            if (here == '\r') {
                ++at_;
                continue;
            }
            if (here == '\n') {
                const bool folded =
                    at_ + 1 < data_.size() && (data_[at_ + 1] == ' ' || data_[at_ + 1] == '\t');
                at_ += folded ? 2 : 1;
                ++line_;
                if (folded) continue;
                return false;
            }
            ++at_;
            c = here;
            return true;
        }
        return false;
    }

private:
    std::string_view data_;
    std::size_t at_ = 0;
    int32_t line_ = 1;
};

// One content line: its name and value in upper case, as far as they are kept.
struct ContentLine {
    std::string name, value;
    std::size_t commas = 0;  // in the value
    int32_t line = 0;        // the physical line it begins on
    std::size_t begin = 0;   // its offset in the data
};

bool NextContentLine(Unfolder& unfolder, ContentLine& out) {
    if (unfolder.AtEnd()) return false;
    out.name.clear();
    out.value.clear();
    out.commas = 0;
    out.line = unfolder.Line();
    out.begin = unfolder.Offset();
    bool inName = true, inQuotes = false, inValue = false;
    for (char c; unfolder.Next(c);) {
        if (inName && (c == ';' || c == ':')) {
            inName = false;
            inValue = c == ':';
        } else if (inName) {
            if (out.name.size() <= kKeptName)
                out.name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        } else if (!inValue) {
            // Parameters: a ':' inside a quoted parameter value does not start the value.
            if (c == '"') inQuotes = !inQuotes;
            if (c == ':' && !inQuotes) inValue = true;
        } else {
            if (c == ',') ++out.commas;
            if (out.value.size() <= kKeptValue)
                out.value += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return true;
}

// A component's name as a reason tells it: the characters a name may hold, the others as '?'.
std::string Shown(const std::string& name) {
    std::string shown = name.substr(0, kKeptValue);
    for (char& c : shown) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') c = '?';
    }
    return shown;
}

}  // namespace

IcsCounts CountContent(std::string_view data) {
    IcsCounts counts;
    Unfolder unfolder(data);
    for (ContentLine line; NextContentLine(unfolder, line);) {
        const std::string& name = line.name;
        if (name == "RRULE" || name == "EXRULE") {
            ++counts.rules;
        } else if (name == "RDATE" || name == "EXDATE") {
            counts.dates += 1 + line.commas;
        } else if (name == "BEGIN") {
            if (line.value.starts_with("VTIMEZONE")) ++counts.timeZones;
            if (line.value.starts_with("VEVENT")) ++counts.events;
        }
    }
    return counts;
}

CalendarLayout LayOut(std::string_view data, const IcsLimits& limits) {
    CalendarLayout layout;
    const auto fault = [&layout](int32_t line, std::string missing) {
        layout.calendars.clear();
        layout.faultLine = line;
        layout.missing = std::move(missing);
        return layout;
    };
    std::vector<std::string> open;  // the components open, innermost last
    bool holdsComponent = false;    // the open calendar holds a component
    Unfolder unfolder(data);
    unfolder.SkipByteOrderMark();
    for (ContentLine line; NextContentLine(unfolder, line);) {
        if (line.name == "BEGIN") {
            if (open.empty() && line.value != "VCALENDAR") {
                return fault(line.line, "BEGIN:VCALENDAR");
            }
            // The same component again inside itself, or one nested deeper than any calendar
            // nests: the one before lacks its end.
            if (!open.empty() && (std::find(open.begin(), open.end(), line.value) != open.end() ||
                                  open.size() >= limits.nesting)) {
                return fault(line.line, "END:" + Shown(open.back()));
            }
            if (open.empty()) layout.calendars.push_back({line.begin, 0, false});
            if (open.size() == 1) holdsComponent = true;
            open.push_back(line.value);
        } else if (line.name == "END") {
            // Outside every calendar libical passes an END over, and so do we.
            if (open.empty()) continue;
            const auto named = std::find(open.rbegin(), open.rend(), line.value);
            // An END of a component that is open, but not innermost: the inner ones lack theirs.
            if (named != open.rend() && named != open.rbegin()) {
                return fault(line.line, "END:" + Shown(open.back()));
            }
            // A name that nothing open has closes the innermost, as libical reads it.
            open.pop_back();
            if (open.empty()) {
                layout.calendars.back().end = unfolder.Offset();
                layout.calendars.back().closed = true;
                holdsComponent = false;
            }
        }
    }
    // The line after the last one, where an end was looked for.
    const int32_t endLine = unfolder.Line() + (!data.empty() && data.back() != '\n' ? 1 : 0);
    if (layout.calendars.empty()) return fault(endLine, "BEGIN:VCALENDAR");
    // A calendar that lacks only its last line is read, as calendar programs read it; but one
    // cut off before its first component holds nothing that tells it from any other text.
    if (open.size() > 1 || (open.size() == 1 && !holdsComponent)) {
        return fault(endLine, "END:" + Shown(open.back()));
    }
    if (open.size() == 1) layout.calendars.back().end = data.size();
    return layout;
}

ReadEnd RefusalOf(const IcsCounts& counts, const IcsLimits& limits) {
    if (counts.rules > limits.rules) return ReadEnd::TooManyRules;
    if (counts.dates > limits.dates) return ReadEnd::TooManyDates;
    if (counts.timeZones > limits.timeZones) return ReadEnd::TooManyTimeZones;
    if (counts.events > limits.events) return ReadEnd::TooManyEvents;
    return ReadEnd::EndOfFile;
}

}  // namespace zentrova::ical
