// The profile edits of the whole-run tests: an edit that changes nothing
// fails the test that asked for it.
#include "tests/support/profile_edit.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

TEST(ProfileEdit, ChangesTheDefaultProfileWhereAsked) {
    const std::string base = DefaultProfile();
    ASSERT_NE(base.find("[identity]"), std::string::npos);
    std::string edited = Replace(base, "bad_checksum = false", "bad_checksum = true");
    EXPECT_NE(edited.find("bad_checksum = true"), std::string::npos);
    EXPECT_EQ(edited.size(), base.size() - 1);
    std::string without = WithoutTable(base, "identity");
    EXPECT_EQ(without.find("[identity]"), std::string::npos);
    EXPECT_NE(without.find("[acpi]"), std::string::npos) << "only the one table goes";
}

TEST(ProfileEdit, AnEditThatFindsNothingFailsTheTest) {
    EXPECT_NONFATAL_FAILURE(Replace("[smi]\nhandler = true\n", "statuses = []", "statuses = [0x87]"),
                            "no \"statuses = []\" to replace");
    EXPECT_NONFATAL_FAILURE(WithoutTable("[smi]\nhandler = true\n", "acpi"), "no table [acpi]");
}

}  // namespace
