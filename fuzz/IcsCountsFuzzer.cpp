// libFuzzer target: the counts a calendar is refused by, and the form its rows come back in.
//
// Each input is a calendar's bytes. Its counts must be the sum of the counts of its content
// lines, each joined from its folds beforehand: a name split over folded lines counts as the
// name, and nothing counts twice or across a line end. The same bytes, read as the child's answer,
// must decode or be refused without a crash, and whatever decodes must encode back to bytes
// that decode to the same encoding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ical/IcsCounts.h"
#include "ical/IcsRows.h"

namespace {

// The content lines as libical splits them: at each LF; a line that begins with a space or a
// tab continues the one before, less that character; CRs count for nothing.
std::vector<std::string> ContentLines(std::string_view data) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t lf = data.find('\n', from);
        const std::string_view line =
            data.substr(from, lf == std::string_view::npos ? lf : lf - from);
        if (!lines.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            lines.back() += line.substr(1);
        } else {
            lines.emplace_back(line);
        }
        if (lf == std::string_view::npos) break;
        from = lf + 1;
    }
    for (std::string& line : lines) std::erase(line, '\r');
    return lines;
}

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "calendar counts: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const zentrova::ical::IcsCounts counts = zentrova::ical::CountContent(input);
    zentrova::ical::IcsCounts sum;
    for (const std::string& line : ContentLines(input)) {
        const zentrova::ical::IcsCounts one = zentrova::ical::CountContent(line);
        sum.rules += one.rules;
        sum.dates += one.dates;
        sum.timeZones += one.timeZones;
        sum.events += one.events;
    }
    if (sum.rules != counts.rules || sum.dates != counts.dates ||
        sum.timeZones != counts.timeZones || sum.events != counts.events) {
        Fail("the counts of the whole are not those of its content lines");
    }
    if (const auto decoded = zentrova::ical::Decode(input)) {
        const std::string encoded = zentrova::ical::Encode(*decoded);
        const auto again = zentrova::ical::Decode(encoded);
        if (!again || zentrova::ical::Encode(*again) != encoded) Fail("a decoded answer differs");
    }
    return 0;
}
