// MakeUcs2Name: 8-bit text to little-endian UCS-2 with a zero terminator.
#include <gtest/gtest.h>
#include <string.h>

#include "firmware/smi_variable_service.h"

namespace {

struct Ucs2Case {
    const char* name;
    uint32_t bytes;
};

class Ucs2NameTest : public ::testing::TestWithParam<Ucs2Case> {};

TEST_P(Ucs2NameTest, EachCharacterBecomesOneUnitAndAZeroUnitEnds) {
    const Ucs2Case& c = GetParam();
    uint8_t* ucs2 = SmiVariableService::MakeUcs2Name(c.name);
    ASSERT_NE(nullptr, ucs2);
    EXPECT_EQ(c.bytes, (strlen(c.name) + 1) * 2);
    for (size_t i = 0; i < strlen(c.name); ++i) {
        EXPECT_EQ(static_cast<uint8_t>(c.name[i]), ucs2[2 * i]) << i;
        EXPECT_EQ(0, ucs2[2 * i + 1]) << i;
    }
    EXPECT_EQ(0, ucs2[c.bytes - 2]);
    EXPECT_EQ(0, ucs2[c.bytes - 1]);
    delete[] ucs2;
}

INSTANTIATE_TEST_SUITE_P(Names, Ucs2NameTest,
                         ::testing::Values(Ucs2Case{"", 2}, Ucs2Case{"A", 4}, Ucs2Case{"QelZQUtility", 26},
                                           // a high byte stays a low byte, never sign-extended
                                           Ucs2Case{"\xE9t\xE9", 8}));

}  // namespace
