// Whole runs in process whose search for the SMI command port runs out of
// memory: that is no board without a port. The run must end "Not enough
// memory !!" before DOSROM is touched, or an earlier request would be left
// naming a DOSROM that this run replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/driver.h"
#include "failing_new.h"
#include "firmware/acpi_tables.h"
#include "firmware/pointer_list.h"
#include "tests/support/files.h"
#include "tests/support/messages.h"
#include "tests/support/records.h"  // SampleIdRecord
#include "tests/support/request_variable.h"
#include "tests/support/utility_records.h"
#include "vboard/board.h"
#include "vboard/nvram.h"
#include "vboard/profile.h"

namespace {

// An earlier run's "/GBE" request for C:\UTIL\DOSROM.
const Bytes kEarlierRequest = EncodeFlashRequest(0x0010, 24, "\\UTIL\\DOSROM");

enum class Failing { kDirectory, kPointerList, kFacpCopies };

struct MemoryCase {
    const char* name;
    Failing failing;
    bool earlier;  // an earlier run's DOSROM and request are there
};

void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.name; }

class AcpiOutOfMemoryRun : public testing::TestWithParam<MemoryCase> {};

TEST_P(AcpiOutOfMemoryRun, EndsNotEnoughMemoryWithTheEarlierUpdateKept) {
    const MemoryCase& c = GetParam();
    ScratchFolder drive;
    std::filesystem::create_directory(drive / "UTIL");
    Bytes image = Filler(40000);
    Plant(image, 1024, SampleIdRecord());
    WriteBytes(drive / "UTIL/BIOS.BIN", image);
    vboard::Board board(vboard::DefaultProfile());
    board.MapDrive('C', drive.Path());
    const Bytes earlierDosrom = Filler(3000, 5);
    if (c.earlier) {
        WriteBytes(drive / "UTIL/DOSROM", earlierDosrom);
        board.Nvram().Set(RequestVariable(kEarlierRequest));
    }

    std::vector<const char*> argv = {"C:\\UTIL\\FLASH.EXE", "/ROM:BIOS.BIN", "/NR", nullptr};
    int rc = -1;
    int failures = 0;
    testing::internal::CaptureStdout();
    {
        vboard::ActiveBoard active(board);
        // The default board's FADT is 116 bytes: the walk's copy and ReadTable's.
        std::unique_ptr<FailingObjectAllocation> object;
        std::unique_ptr<FailingArrayAllocation> array;
        if (c.failing == Failing::kDirectory) object = std::make_unique<FailingObjectAllocation>(sizeof(AcpiTables));
        if (c.failing == Failing::kPointerList) object = std::make_unique<FailingObjectAllocation>(sizeof(PointerList));
        if (c.failing == Failing::kFacpCopies) array = std::make_unique<FailingArrayAllocation>(116);
        rc = UtilityMain(static_cast<int>(argv.size() - 1), const_cast<char**>(argv.data()));
        failures = object ? object->Failures() : array->Failures();
        ReleaseGlobals();
    }
    fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(failures, c.failing == Failing::kFacpCopies ? 2 : 1);
    EXPECT_EQ(rc, 1);
    const std::string last = msg::Line(msg::kCopying) + msg::Line(msg::kOutOfMemory);
    ASSERT_GE(out.size(), last.size()) << out;
    EXPECT_EQ(out.substr(out.size() - last.size()), last);
    EXPECT_TRUE(board.SmiLog().empty());
    if (c.earlier) {
        EXPECT_EQ(ReadBytes(drive / "UTIL/DOSROM"), earlierDosrom);
        const vboard::NvramVariable* v = FindRequest(board.Nvram());
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->data, kEarlierRequest);
    } else {
        EXPECT_FALSE(PathExists(drive / "UTIL/DOSROM"));
        EXPECT_TRUE(board.Nvram().Variables().empty());
    }
    EXPECT_FALSE(PathExists(drive / "UTIL/DOSROM.NEW"));
}

const MemoryCase kMemoryCases[] = {
    {"NoDirectory", Failing::kDirectory, false},     {"NoDirectoryAfterAnEarlierRun", Failing::kDirectory, true},
    {"NoPointerList", Failing::kPointerList, false}, {"NoPointerListAfterAnEarlierRun", Failing::kPointerList, true},
    {"NoFacpCopy", Failing::kFacpCopies, false},     {"NoFacpCopyAfterAnEarlierRun", Failing::kFacpCopies, true},
};

INSTANTIATE_TEST_SUITE_P(Allocations, AcpiOutOfMemoryRun, testing::ValuesIn(kMemoryCases),
                         [](const testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

}  // namespace
