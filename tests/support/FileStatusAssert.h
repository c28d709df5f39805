#pragma once

#include <gtest/gtest.h>

#include "os/FileError.h"
#include "text/Encoding.h"

namespace zentrova::testing {

// EXPECT_TRUE(Done(table.SaveWorkingCopy(folder))): a failure names the file and the reason, not
// only that it failed.
template <typename T>
::testing::AssertionResult Done(const os::FileResult<T>& result) {
    if (result) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << text::Cp932ToUtf8(os::PathAndReason(result.error()))
                                         << " (errno " << result.error().error << ")";
}

}  // namespace zentrova::testing
