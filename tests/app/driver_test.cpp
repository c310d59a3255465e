// The driver's static usage text against its documented lines.
#include <gtest/gtest.h>

#include <string>

#include "app/driver.h"
#include "tests/support/messages.h"

namespace {

TEST(UsageText, HoldsTheTenDocumentedLinesInOrderThenCancel) {
    const char* const* expected = msg::kUsageLines;
    ASSERT_EQ(kUsageLineCount, 11);
    std::string all;
    for (int i = 0; i < 11; ++i) {
        EXPECT_STREQ(kUsageLines[i], expected[i]) << "line " << i + 1;
        all += expected[i];
    }
    testing::internal::CaptureStdout();
    PrintUsage();
    fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), all);
}

}  // namespace
