/*
 * Turns calendar fields into wall-clock seconds and back through UTC conversion, and picks the
 * next retry time from a fixed step table.
 */
#include "outbox/RetryRule.h"

#include <algorithm>
#include <array>

namespace zentrova {

WallSeconds ToWallSeconds(const CalendarTime& t) {
    std::tm fields = ToTm(t);
    return static_cast<WallSeconds>(timegm(&fields));
}

CalendarTime FromWallSeconds(WallSeconds s) {
    const std::time_t t = static_cast<std::time_t>(s);
    std::tm out{};
    gmtime_r(&t, &out);
    return FromTm(out);
}

int RetryDelayMinutes(int failedTries) {
    static constexpr std::array kSteps{1, 2, 5, 10, 30};
    // Counts below 1 use the first step and counts above 5 the last, so 0 gives 1 minute and 7
    // gives 30.
    const int index = std::clamp(failedTries, 1, static_cast<int>(kSteps.size())) - 1;
    return kSteps[static_cast<std::size_t>(index)];
}

WallSeconds NextTryAfterFailure(WallSeconds queued, WallSeconds now, int failedTries,
                                int32_t limitHours, double delayScale) {
    if (limitHours <= 0) return 0;
    const double delay = RetryDelayMinutes(failedTries) * 60.0 * std::clamp(delayScale, 0.0, 1.0);
    const WallSeconds next = now + std::max(WallSeconds{1}, static_cast<WallSeconds>(delay));
    // Queued at 0 with limitHours 1, a fifth failure at 3500 waits 1800 s, so next is 5300, more
    // than 3600 after queueing, and 0 is returned.
    return next - queued > WallSeconds{limitHours} * 3600 ? 0 : next;
}

}  // namespace zentrova
