#include "ical/IcsZones.h"

#include <unicode/ucal.h>
#include <unicode/ustring.h>

#include <string>

namespace zentrova::ical {
namespace {

// The IANA name ICU maps a Windows zone name to (for the zone's own region, "001"), or empty.
std::string WindowsZone(const char* name) {
    constexpr int32_t kCapacity = 128;  // longer than any zone name on either side
    UChar windows[kCapacity];
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(windows, kCapacity, &length, name, -1, &status);
    if (U_FAILURE(status) || length >= kCapacity) return {};
    UChar iana[kCapacity];
    const int32_t found =
        ucal_getTimeZoneIDForWindowsID(windows, length, nullptr, iana, kCapacity, &status);
    if (U_FAILURE(status) || found <= 0 || found >= kCapacity) return {};
    char utf8[4 * kCapacity];
    int32_t bytes = 0;
    u_strToUTF8(utf8, sizeof utf8, &bytes, iana, found, &status);
    if (U_FAILURE(status)) return {};
    return std::string(utf8, static_cast<std::size_t>(bytes));
}

}  // namespace

icaltimezone* FindZone(icalcomponent* calendar, const char* tzid) {
    if (!tzid) return nullptr;
    icaltimezone* zone = icalcomponent_get_timezone(calendar, tzid);
    if (!zone) zone = icaltimezone_get_builtin_timezone(tzid);
    if (!zone) zone = icaltimezone_get_builtin_timezone_from_tzid(tzid);
    if (zone) return zone;
    const std::string iana = WindowsZone(tzid);
    return iana.empty() ? nullptr : icaltimezone_get_builtin_timezone(iana.c_str());
}

void PrepareZoneNames() { WindowsZone("UTC"); }

}  // namespace zentrova::ical
