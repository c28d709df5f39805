#include "ical/IcsCounts.h"

#include <cctype>
#include <string>

namespace zentrova::ical {
namespace {

// Longer names and BEGIN values than this are none of those counted.
constexpr std::size_t kKept = 12;

// Walks the unfolded characters of one content line at a time.
class Unfolder {
public:
    explicit Unfolder(std::string_view data) : data_(data) {}

    bool AtEnd() const { return at_ >= data_.size(); }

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
};

}  // namespace

IcsCounts CountContent(std::string_view data) {
    IcsCounts counts;
    Unfolder line(data);
    std::string name, value;
    while (!line.AtEnd()) {
        name.clear();
        value.clear();
        std::size_t commas = 0;
        bool inName = true, inQuotes = false, inValue = false;
        for (char c; line.Next(c);) {
            if (inName && (c == ';' || c == ':')) {
                inName = false;
                inValue = c == ':';
            } else if (inName) {
                if (name.size() <= kKept)
                    name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            } else if (!inValue) {
                // Parameters: a ':' inside a quoted parameter value does not start the value.
                if (c == '"') inQuotes = !inQuotes;
                if (c == ':' && !inQuotes) inValue = true;
            } else {
                if (c == ',') ++commas;
                if (value.size() <= kKept)
                    value += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
        }
        if (name == "RRULE" || name == "EXRULE") {
            ++counts.rules;
        } else if (name == "RDATE" || name == "EXDATE") {
            counts.dates += 1 + commas;
        } else if (name == "BEGIN") {
            if (value.starts_with("VTIMEZONE")) ++counts.timeZones;
            if (value.starts_with("VEVENT")) ++counts.events;
        }
    }
    return counts;
}

ReadEnd RefusalOf(const IcsCounts& counts, const IcsLimits& limits) {
    if (counts.rules > limits.rules) return ReadEnd::TooManyRules;
    if (counts.dates > limits.dates) return ReadEnd::TooManyDates;
    if (counts.timeZones > limits.timeZones) return ReadEnd::TooManyTimeZones;
    if (counts.events > limits.events) return ReadEnd::TooManyEvents;
    return ReadEnd::EndOfFile;
}

}  // namespace zentrova::ical
