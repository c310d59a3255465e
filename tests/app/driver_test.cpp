// The driver's static usage text against its documented lines.
#include <gtest/gtest.h>

#include <string>

#include "app/driver.h"

namespace {

TEST(UsageText, HoldsTheTenDocumentedLinesInOrderThenCancel) {
    const char* const expected[] = {
        "\nUsage: Tovrin <Option1 Option2 ...>\n",   "\t/ALL     - Set all flags\n",
        "\t/C       - For BIOS QT Aging\n",          "\t/X       - For Burnning BIOS Without Checking\n",
        "\t/ME      - For Updating ME Driver\n",     "\t/S       - Running Silent\n",
        "\t/GBE     - For Intel Lan Firmware\n",     "\t/HOLE    - For Burning Special Data\n",
        "\t/ROM:XXX - Assign a ROM file\n",          "\t/NR      - Don't reboot after process done\n",
        "\t/CANCEL  - Take back a pending update\n",
    };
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
