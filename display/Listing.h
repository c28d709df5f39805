#pragma once

#include <string>

#include "schedule/ScheduleEntry.h"
#include "schedule/ScheduleTable.h"

// The schedule display: the whole table as a read-only listing, one line per entry in start
// order, with each entry's methods and sent marks, its lead times, subject and addresses.
//
//   ListingTexts texts = BuildListing(doc.table);
//   header label <- texts.Header, legend label <- texts.Legend, listing <- texts.Listing
// All three are CP932; listing lines end with CR LF, the legend holds one LF.
namespace zentrova {

struct ListingTexts {
    std::string Header;   // 95 bytes; its columns line up over the listing's fields
    std::string Legend;   // 177 bytes, two lines
    std::string Listing;  // one line per entry
};

ListingTexts BuildListing(const ScheduleTable& table);

// The 12 bytes of marks for methods ① to ⑤ and a closing "－": circled digit = chosen, not yet
// sent; full-width digit = chosen and sent; blank + digit = sent through the notice settings
// although not chosen; "－" otherwise. "－－削除－－" for an entry listed as deleted.
std::string ListingMarks(const ScheduleEntry& entry);

// An Excluded entry takes part in no notification and no digest: to the user it is deleted.
bool ListedAsDeleted(const ScheduleEntry& entry);

}  // namespace zentrova
