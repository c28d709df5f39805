#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "script/ScriptSyntax.h"
#include "support/EnvAndFiles.h"
#include "tools/mailhost/Transport.h"

namespace zentrova::mailhost {
namespace {

// The mail host's whole run ends before the sender stops waiting for it, whatever the tests'
// scale says: only then does the engine log the host's reason instead of its own time-out. The
// scale may only shorten the limits.
TEST(MailHostTimeLimits, WholeRunEndsBeforeTheSendersWaitForEveryScale) {
    const TimeLimits standard;
    const struct {
        const char* scale;  // nullptr: not set
        bool shortened;
    } cases[] = {
        {nullptr, false}, {"1", false},  {"3", false},  {"-0.5", false},
        {"abc", false},   {"0.1", true}, {"0.5", true},
    };
    for (const auto& c : cases) {
        testing::ScopedEnv env("ZENTROVA_MAILHOST_TIMEOUT_SCALE",
                               c.scale ? std::optional<std::string>(c.scale) : std::nullopt);
        const TimeLimits limits = TimeLimits::FromEnvironment();
        const char* name = c.scale ? c.scale : "unset";
        EXPECT_LT(limits.WholeRunMs(), script::kMailHostWaitSeconds * 1000L) << name;
        EXPECT_LE(limits.connectMs, limits.totalMs) << name;
        EXPECT_LE(limits.responseSeconds * 1000L, limits.totalMs) << name;
        EXPECT_EQ(limits.totalMs < standard.totalMs, c.shortened) << name;
    }
}

}  // namespace
}  // namespace zentrova::mailhost
