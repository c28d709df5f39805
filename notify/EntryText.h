#pragma once

#include <cstddef>
#include <string>

#include "schedule/ScheduleEntry.h"
#include "settings/Settings.h"
#include "text/ByteLimits.h"

// Small texts of an entry shared by the notification, the digests and the listings.
//
//   std::string end = EndTimeText(entry);          // "10:30", or "xx:xx" without an end time
//   CutAddressList(to, kAddressListRoom);          // keeps whole addresses only
namespace zentrova {

// Rooms of the composed texts, in CP932 bytes.
inline constexpr std::size_t kSubjectRoom = text::kShortTextBytes;
inline constexpr std::size_t kAddressListRoom = text::kLineBytes;
inline constexpr std::size_t kBodyRoom = text::kBodyBytes;

// "%02d:%02d" of EndHour and EndMinute, or "xx:xx" when EndHour is negative.
std::string EndTimeText(const ScheduleEntry& entry);

// Cuts an address list (addresses separated by ';' or ',') to at most maxBytes. It drops the
// addresses that do not fit whole, so no mail goes to half an address; only a first address
// that alone is too long is cut at a character boundary.
void CutAddressList(std::string& list, std::size_t maxBytes);

// The recipients of a message about an entry: its own To, Cc and Bcc when it has
// OwnSettingsOnly (even when empty), else each joined with the notice settings' list by join.
// Each list is cut to kAddressListRoom with CutAddressList.
struct Recipients {
    std::string To;
    std::string Cc;
    std::string Bcc;
};
using AddressJoin = std::string (*)(const std::string& own, const std::string& fromSettings);
Recipients EntryRecipients(const ScheduleEntry& entry, const NoticeSettings& notice,
                           AddressJoin join);

}  // namespace zentrova
