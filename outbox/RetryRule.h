#pragma once

#include <cstdint>

#include "ports/Clock.h"

// When a mail that did not go out is tried again.
namespace zentrova {

// Seconds on the local wall clock (the calendar fields read as if they were UTC). Differences
// are real durations except across a daylight-saving change, which only moves a retry by the
// size of the change.
using WallSeconds = int64_t;
WallSeconds ToWallSeconds(const CalendarTime& t);
CalendarTime FromWallSeconds(WallSeconds s);

// The wait after the given number of failed tries (1 or more): 1, 2, 5, 10, 30 minutes, then
// every 30 minutes.
int RetryDelayMinutes(int failedTries);

// The time of the next try after a failure at `now`, or 0 when the mail is given up: retries
// are off (limitHours 0 or less), or the next try would come more than limitHours after the
// mail was queued. delayScale shortens the wait (never below a second) so that tests of whole
// processes on the real clock can see a retry; the limit is not scaled.
WallSeconds NextTryAfterFailure(WallSeconds queued, WallSeconds now, int failedTries,
                                int32_t limitHours, double delayScale = 1.0);

}  // namespace zentrova
