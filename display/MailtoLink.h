#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "schedule/ScheduleEntry.h"
#include "schedule/ScheduleTable.h"
#include "settings/Settings.h"

// Select-and-send: one chosen entry handed to the user's own mail program as a prepared
// message, through a mailto: link.
//
//   SelectList list = BuildSelectList(doc.table);        // list box <- list.Lines (CP932)
//   ... the user picks line k (0-based), number = k + 1
//   if (const ScheduleEntry* entry = PickListed(doc.table, list, number)) {
//       MailtoMessage message = ComposeMailto(*entry, doc.notice);
//       open message.Link (QDesktopServices::openUrl / xdg-open)
//   }
namespace zentrova {

// The dialog's list, taken when it opens.
struct SelectList {
    std::vector<int32_t> Order;      // table positions in start order
    std::vector<std::string> Lines;  // "%04d %04d/%02d/%02d %02d:%02d-%s %s", CP932
    int32_t ListedCount = 0;         // the table's Count when the list was taken
};

SelectList BuildSelectList(const ScheduleTable& table);

// One list line: number, start, end text and subject, at most text::kLineBytes.
std::string SelectListLine(int32_t number, const ScheduleEntry& entry);

// The entry of list number `number` (1-based); nullptr when it is 0, beyond the list, or the
// table's Count changed since the list was taken.
const ScheduleEntry* PickListed(const ScheduleTable& table, const SelectList& list, int32_t number);

struct MailtoMessage {
    std::string Subject;  // CP932, at most text::kShortTextBytes
    std::string
        BodyExpression;  // CP932 script text (markers for line breaks), at most text::kBodyBytes
    std::string To;      // CP932, each at most text::kLineBytes
    std::string Cc;
    std::string Bcc;
    // The mailto: URL (RFC 6068), ASCII only, at most text::kBodyBytes: the texts converted to
    // UTF-8, every byte that a mailto: URL may not hold raw percent-encoded, line breaks as
    // %0D%0A, addresses separated by ",".
    std::string Link;
};

// The message of `entry` composed like a notification, with the body's closing lines "+" and
// "/* Schedule Mail */", and its link.
MailtoMessage ComposeMailto(const ScheduleEntry& entry, const NoticeSettings& notice);

}  // namespace zentrova
