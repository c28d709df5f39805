/*
 * Builds small texts of an entry: its end time, shown as "xx:xx" when EndHour is negative, and its
 * recipient lists, which EntryRecipients composes from the entry and the notice settings and then
 * passes through CutAddressList, so each list stays within kAddressListRoom.
 */
#include "notify/EntryText.h"

#include "schedule/Calendar.h"
#include "text/Encoding.h"

namespace zentrova {

std::string EndTimeText(const ScheduleEntry& entry) {
    if (entry.EndHour < 0) return "xx:xx";
    return schedule::FormatTime(entry.EndHour, entry.EndMinute);
}

void CutAddressList(std::string& list, std::size_t maxBytes) {
    if (list.size() <= maxBytes) return;
    // ';' and ',' are never CP932 trail bytes, so a separator found by byte is a real one.
    const std::size_t separator = list.find_last_of(";,", maxBytes);
    if (separator != std::string::npos) {
        std::size_t end = separator;
        // Blanks and further separators before the cut go too: "a; b" cut after "a; " keeps "a".
        // When only separators precede it, end reaches 0 and the list is cut by character instead.
        while (end > 0 && (list[end - 1] == ' ' || list[end - 1] == ';' || list[end - 1] == ','))
            --end;
        if (end > 0) {
            list.resize(end);
            return;
        }
    }
    text::CutCp932(list, maxBytes);
}

Recipients EntryRecipients(const ScheduleEntry& entry, const NoticeSettings& notice,
                           AddressJoin join) {
    Recipients r;
    if (entry.Options & OwnSettingsOnly) {
        r = {entry.To, entry.Cc, entry.Bcc};
    } else {
        r = {join(entry.To, notice.ToAddress), join(entry.Cc, notice.CcAddress),
             join(entry.Bcc, notice.BccAddress)};
    }
    CutAddressList(r.To, kAddressListRoom);
    CutAddressList(r.Cc, kAddressListRoom);
    CutAddressList(r.Bcc, kAddressListRoom);
    return r;
}

}  // namespace zentrova
