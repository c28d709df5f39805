/*
 * Builds the schedule display's three CP932 texts from a schedule table. BuildListing orders the
 * entries by start time and formats each as two parts, each cut to kPartRoom, then CR LF;
 * ListingMarks turns an entry's method, sent-state and option bits into fixed-width mark text
 * using the five-row Marks table.
 */
#include "display/Listing.h"

#include <array>

#include "notify/EntryText.h"
#include "schedule/Calendar.h"
#include "text/ByteLimits.h"
#include "text/Encoding.h"
#include "text/Format.h"
#include "text/Literal.h"

namespace zentrova {
namespace {

// Each of the two parts of a line was assembled in a 1,024-byte buffer: the parts keep that
// room, cut at a character boundary, and the line still ends with CR LF.
constexpr std::size_t kPartRoom = text::kLineBytes;

const std::string& Header() {
    return "No.  予定       開始  終了  予定通知方法 日 分  件名                                     通知先"_sj;
}

const std::string& Legend() {
    return "通知方法　①：予定日時　②：予定日　③：１日前　④：指定日数前　⑤：指定時間前　個：通知方法個別\n　　　　　　　　　　　　　　　　　　　　　　　　日：前日数　　　分：前時間（分）"_sj;
}

struct MarkSet {
    // Tested against both Methods and SentState; settingsBit is tested against SentState only.
    uint16_t entryBit;     // the entry's own method
    uint16_t settingsBit;  // the same lead time taken from the notice settings
    const std::string* chosen;
    const std::string* chosenSent;
    char digit;
};

const std::array<MarkSet, 5>& Marks() {
    static const std::array<MarkSet, 5> marks = {{
        {AtTime, AtTime, &"①"_sj, &"１"_sj, '1'},
        {OnDay, OnDay, &"②"_sj, &"２"_sj, '2'},
        {DayBefore, DayBefore, &"③"_sj, &"３"_sj, '3'},
        {SetDays, SettingsSetDays, &"④"_sj, &"４"_sj, '4'},
        {SetTime, SettingsSetTime, &"⑤"_sj, &"５"_sj, '5'},
    }};
    return marks;
}

}  // namespace

bool ListedAsDeleted(const ScheduleEntry& entry) { return (entry.Options & Excluded) != 0; }

std::string ListingMarks(const ScheduleEntry& entry) {
    // An excluded entry shows this in place of all the marks.
    if (ListedAsDeleted(entry)) return "－－削除－－"_sj;
    std::string marks;
    marks.reserve(12);
    for (const MarkSet& mark : Marks()) {
        // For example, with AtTime in Methods, a set AtTime sent bit gives the full-width digit
        // and a clear one the circled digit; with SetDays not chosen but SettingsSetDays in
        // SentState, the mark is " 4". Each mark is two bytes, so five marks and the closing one
        // make 12.
        if (entry.Methods & mark.entryBit) {
            marks += (entry.SentState & mark.entryBit) ? *mark.chosenSent : *mark.chosen;
        } else if (entry.SentState & mark.settingsBit) {
            marks += ' ';
            marks += mark.digit;
        } else {
            marks += "－"_sj;
        }
    }
    marks += "－"_sj;
    return marks;
}

ListingTexts BuildListing(const ScheduleTable& table) {
    ListingTexts texts;
    texts.Header = Header();
    texts.Legend = Legend();
    // Sized to full capacity because OrderByStart fills a raw array; only the first Count places
    // are read.
    std::array<int32_t, ScheduleTable::ScheduleCapacity> order{};
    table.OrderByStart(order.data());
    for (int32_t i = 0; i < table.Count; ++i) {
        const ScheduleEntry& entry = table.Entries[order[i]];
        const CalendarTime& s = entry.Start;
        // The number is the place in start order, counted from 1, not the entry's index in the
        // table.
        texts.Listing += text::FormatCut(
            kPartRoom, "%04d %s-%s %s %02d %03d %s", i + 1, schedule::FormatDateTime(s).c_str(),
            EndTimeText(entry).c_str(), ListingMarks(entry).c_str(), entry.DaysBefore,
            entry.TimeBeforeMinutes, entry.Subject.c_str());
        // Two bytes less, so the CR LF still fits within the part's room.
        texts.Listing += text::FormatCut(kPartRoom - 2, "  To:%s  Cc:%s  Bcc:%s", entry.To.c_str(),
                                         entry.Cc.c_str(), entry.Bcc.c_str());
        texts.Listing += "\r\n";
    }
    return texts;
}

}  // namespace zentrova
