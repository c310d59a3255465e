// Board profiles: parsing, defaults and errors that name the key.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "vboard/board.h"
#include "vboard/profile.h"

namespace vboard {
namespace {

TEST(Profile, TheBuiltInBoardIsBoardsDefaultToml) {
    EXPECT_EQ(std::string(DefaultProfileText()), ReadText(std::string(TOVRIN_SOURCE_DIR) + "/boards/default.toml"));
    Profile p = DefaultProfile();
    ASSERT_TRUE(p.identity);
    EXPECT_EQ(p.identity->model, "TVR-B450 GAMING");
    EXPECT_EQ(p.ramMegabytes.value_or(0), 256u);
    ASSERT_TRUE(p.acpi);
    EXPECT_EQ(p.acpi->smiCommandPort, 0xB2);
    ASSERT_TRUE(p.smi);
    EXPECT_TRUE(p.smi->handler);
    EXPECT_EQ(p.pci.ecamBase.value_or(0), 0xE0000000u);
    bool amd = false;
    for (const PciFunctionProfile& f : p.pci.functions)
        amd = amd || (f.device == 0x18 && f.vendor == 0x1022 && f.deviceId == 0x1200);
    EXPECT_TRUE(amd);
}

TEST(Profile, EveryShippedBoardLoads) {
    const char* const boards[] = {"default", "no-display", "no-acpi", "smi-silent", "smi-busy-once", "decoy-identity"};
    for (const char* name : boards) {
        Profile p;
        std::string error;
        EXPECT_TRUE(LoadProfileFile(std::string(TOVRIN_SOURCE_DIR) + "/boards/" + name + ".toml", p, error))
            << name << ": " << error;
        EXPECT_NO_THROW(Board board(p)) << name;
    }
}

TEST(Profile, MissingTablesAreMissingParts) {
    Profile p;
    std::string error;
    ASSERT_TRUE(LoadProfile("", "", p, error)) << error;
    EXPECT_FALSE(p.identity);
    EXPECT_FALSE(p.ramMegabytes);
    EXPECT_FALSE(p.acpi);
    EXPECT_FALSE(p.displayStatus);
    EXPECT_FALSE(p.smi);
    EXPECT_TRUE(p.pci.functions.empty());
    EXPECT_FALSE(p.cpu.v86);
    EXPECT_EQ(p.disk.cache, DiskCache::kNone);
    EXPECT_EQ(p.bios.segmentLimits, SegmentLimits::kKept);
    EXPECT_EQ(p.bios.registers, ServiceRegisters::kKept);
    Board board(p);
    EXPECT_EQ(board.PortIn(0x3DA, 1), 0xFFu);
    EXPECT_EQ(board.PeekPhys8(0x200000), 0xFF);  // no RAM above 1 MB
}

struct BadProfile {
    const char* text;
    const char* error;  // the start of the message
};

const BadProfile kBadProfiles[] = {
    {"[identity]\ncolour = 1\n", "identity.colour: unknown key"},
    {"[cpus]\n", "cpus: unknown table"},
    {"[cpu]\nv86 = 1\n", "cpu.v86: expected true or false"},
    {"[cpu]\nmode = \"v86\"\n", "cpu.mode: unknown key"},
    {"[disk]\ncache = \"write-through\"\n", "disk.cache: must be \"none\" or \"write-behind\""},
    {"[disk]\ncache = true\n", "disk.cache: expected a string"},
    {"[bios]\nsegment_limits = \"64k\"\n", "bios.segment_limits: must be \"kept\" or \"reset\""},
    {"[bios]\nregisters = \"saved\"\n", "bios.registers: must be \"kept\" or \"clobbered\""},
    {"[bios]\nregisters = false\n", "bios.registers: expected a string"},
    {"[bios]\nlimits = \"reset\"\n", "bios.limits: unknown key"},
    {"[bios]\ntimer_resets_limits = \"yes\"\n", "bios.timer_resets_limits: expected true or false"},
    {"[disk]\nremote_drives = \"D\"\n", "disk.remote_drives: expected an array of drive letters"},
    {"[disk]\nremote_drives = [\"D\", \"DE\"]\n", "disk.remote_drives[1]: expected a drive letter"},
    {"[disk]\nremote_drives = [\"1\"]\n", "disk.remote_drives[0]: expected a drive letter"},
    {"[disk]\nremote_drives = [4]\n", "disk.remote_drives[0]: expected a drive letter"},
    {"[disk]\ncritical_error = \"DOSROM\"\n", "disk.critical_error: expected a table"},
    {"[disk]\ncritical_error = { offset = 0, operation = \"read\", answer = \"fail\" }\n",
     "disk.critical_error.file: missing"},
    {"[disk]\ncritical_error = { file = \"A\", operation = \"read\", answer = \"fail\" }\n",
     "disk.critical_error.offset: missing"},
    {"[disk]\ncritical_error = { file = \"A\", offset = 0, answer = \"fail\" }\n",
     "disk.critical_error.operation: missing"},
    {"[disk]\ncritical_error = { file = \"A\", offset = 0, operation = \"read\" }\n",
     "disk.critical_error.answer: missing"},
    {"[disk]\ncritical_error = { file = \"A\", offset = 0, operation = \"seek\", answer = \"fail\" }\n",
     "disk.critical_error.operation: must be \"read\" or \"write\""},
    {"[disk]\ncritical_error = { file = \"A\", offset = 0, operation = \"read\", answer = \"skip\" }\n",
     "disk.critical_error.answer: must be \"ignore\", \"fail\", \"retry\" or \"abort\""},
    {"[disk]\ncritical_error = { file = \"A\", offset = -1, operation = \"read\", answer = \"fail\" }\n",
     "disk.critical_error.offset: -1 is out of range"},
    {"[disk]\ncritical_error = { file = \"\", offset = 0, operation = \"read\", answer = \"fail\" }\n",
     "disk.critical_error.file: must be 1 to 127 bytes"},
    {"[disk]\ncritical_error = { file = \"A\", offset = 0, operation = \"read\", answer = \"fail\", times = 2 }\n",
     "disk.critical_error.times: unknown key"},
    {"speed = 3\n", "speed: unknown key"},
    {"[identity]\nmajor = \"1\"\n", "identity.major: expected an integer"},
    {"[identity]\nmajor = 256\n", "identity.major: 256 is out of range"},
    {"[identity]\nphase = \"PX\"\n", "identity.phase: must be exactly 1 byte"},
    {"[identity]\nmodel = \"123456789012345678901234567890123\"\n", "identity.model: must be 0 to 32 bytes"},
    {"[identity]\nbad_checksum = 1\n", "identity.bad_checksum: expected true or false"},
    {"[identity]\naddress = 0xD0000\n", "identity.address"},
    {"[acpi]\nrsdp_address = 0xF6A08\n", "acpi.rsdp_address: must lie on a 16-byte boundary"},
    {"[acpi]\nrsdp_address = 0x9FC00\n", "acpi.rsdp_address: must lie on a 16-byte boundary"},
    {"[acpi]\nrsdp_revision = 1\n", "acpi.rsdp_revision: must be 0 or 2"},
    {"[identity]\naddress = 0xF6A00\n[acpi]\nrsdp_address = 0xF6A10\n",
     "acpi.rsdp_address: the RSDP overlaps the identity record"},
    {"[acpi]\nrsdp_address = 0xE0100\n", "acpi: the ACPI tables"},
    {"[ram]\n", "ram.megabytes: missing"},
    {"[ram]\nmegabytes = 5000\n", "ram.megabytes"},
    {"[display]\nstatus = 0x100\n", "display.status"},
    {"[smi]\nstatuses = 0x87\n", "smi.statuses: expected an array"},
    {"[smi]\nstatuses = [0x87, 300]\n", "smi.statuses[1]"},
    {"[smi]\nhandler = \"yes\"\n", "smi.handler"},
    {"[pci]\necam_base = 0xE0001000\n", "pci.ecam_base"},
    {"[ram]\nmegabytes = 3584\n[pci]\necam_base = 0xD0000000\n", "pci.ecam_base: lies inside RAM"},
    {"[[pci.function]]\nbus = 0\ndevice = 32\nfunction = 0\nvendor = 1\ndevice_id = 2\n", "pci.function[0].device"},
    {"[[pci.function]]\nbus = 0\ndevice = 0\nfunction = 0\ndevice_id = 2\n", "pci.function[0].vendor: missing"},
    {"[[pci.function]]\nbus = 0\ndevice = 0\nfunction = 0\nvendor = 1\ndevice_id = 2\n"
     "[[pci.function]]\nbus = 0\ndevice = 0\nfunction = 0\nvendor = 1\ndevice_id = 3\n",
     "pci.function[1]: the same bus"},
    {"[pci.function]\nbus = 0\n", "pci.function: expected [[pci.function]] tables"},
    {"[[memory]]\naddress = 0x500\n", "memory[0]: needs exactly one of hex and file"},
    {"[[memory]]\naddress = 0x500\nhex = \"0G\"\n", "memory[0].hex"},
    {"[[memory]]\naddress = 0x500\nfile = \"no-such-file.bin\"\n", "memory[0].file: cannot read"},
    {"[[memory]]\naddress = 0xB8000\nhex = \"00\"\n", "memory[0].address"},
    {"[[memory]]\naddress = 0xBFFFF\nhex = \"0000\"\n", "memory[0].address"},  // reaches into the upper memory area
    {"[[memory]]\naddress = 0x200000\nhex = \"00\"\n", "memory[0].address"},
    {"[identity\n", "not TOML, so no board profile: line 1"},
    {"[[variable]]\nname = \"X\"\n", "an NVRAM file (firmware variables, as --nvram takes them), not a board profile"},
    // Messages stay one line when the text puts a newline into them.
    {"su=f\n", "not TOML, so no board profile: line 1"},
    {"\"a\\nb\" = 1\n", "a\\x0Ab: unknown key"},
    {"[cpu]\n\"x\\ny\" = 1\n", "cpu.x\\x0Ay"},
};

class ProfileError : public ::testing::TestWithParam<BadProfile> {};

TEST_P(ProfileError, NamesTheKey) {
    Profile p;
    std::string error;
    EXPECT_FALSE(LoadProfile(GetParam().text, "/tmp", p, error));
    EXPECT_EQ(error.rfind(GetParam().error, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileError, ::testing::ValuesIn(kBadProfiles),
                         [](const ::testing::TestParamInfo<BadProfile>& info) {
                             std::string key(info.param.error);
                             key = key.substr(0, key.find(':'));
                             for (char& c : key) c = isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return key + "_" + std::to_string(info.index);
                         });

TEST(Profile, ReadsTheProcessorModeAndTheDiskCache) {
    Profile p;
    std::string error;
    ASSERT_TRUE(LoadProfile("[cpu]\nv86 = true\n[disk]\ncache = \"write-behind\"\n", "", p, error)) << error;
    EXPECT_TRUE(p.cpu.v86);
    EXPECT_EQ(p.disk.cache, DiskCache::kWriteBehind);
    ASSERT_TRUE(LoadProfile("[cpu]\nv86 = false\n[disk]\ncache = \"none\"\n", "", p, error)) << error;
    EXPECT_FALSE(p.cpu.v86);
    EXPECT_EQ(p.disk.cache, DiskCache::kNone);
}

TEST(Profile, ReadsWhatTheBiosLeavesBehind) {
    Profile p;
    std::string error;
    ASSERT_TRUE(LoadProfile("[bios]\nsegment_limits = \"reset\"\nregisters = \"clobbered\"\n", "", p, error)) << error;
    EXPECT_EQ(p.bios.segmentLimits, SegmentLimits::kReset);
    EXPECT_EQ(p.bios.registers, ServiceRegisters::kClobbered);
    ASSERT_TRUE(LoadProfile("[bios]\nsegment_limits = \"kept\"\nregisters = \"kept\"\n", "", p, error)) << error;
    EXPECT_EQ(p.bios.segmentLimits, SegmentLimits::kKept);
    EXPECT_EQ(p.bios.registers, ServiceRegisters::kKept);
}

TEST(Profile, ReadsTheWaysDosFails) {
    Profile p;
    std::string error;
    ASSERT_TRUE(
        LoadProfile("[disk]\ncritical_error = { file = \"dosrom.new\", offset = 0x10000, operation = "
                    "\"write\", answer = \"ignore\" }\nremote_drives = [\"d\", \"Z\"]\n"
                    "[bios]\ntimer_resets_limits = true\n",
                    "", p, error))
        << error;
    ASSERT_TRUE(p.disk.criticalError.has_value());
    EXPECT_EQ(p.disk.criticalError->file, "dosrom.new");
    EXPECT_EQ(p.disk.criticalError->offset, 0x10000u);
    EXPECT_TRUE(p.disk.criticalError->write);
    EXPECT_EQ(p.disk.criticalError->answer, CriticalAnswer::kIgnore);
    EXPECT_EQ(p.disk.remoteDrives, std::vector<char>({'D', 'Z'}));
    EXPECT_TRUE(p.bios.timerResetsLimits);
    const std::pair<const char*, CriticalAnswer> answers[] = {
        {"fail", CriticalAnswer::kFail}, {"retry", CriticalAnswer::kRetry}, {"abort", CriticalAnswer::kAbort}};
    for (const auto& [word, answer] : answers) {
        ASSERT_TRUE(LoadProfile(std::string("[disk]\ncritical_error = { file = \"X\", offset = 1, operation = "
                                            "\"read\", answer = \"") +
                                    word + "\" }\n",
                                "", p, error))
            << error;
        EXPECT_FALSE(p.disk.criticalError->write);
        EXPECT_EQ(p.disk.criticalError->answer, answer) << word;
    }
    ASSERT_TRUE(LoadProfile("[disk]\n[bios]\n", "", p, error)) << error;
    EXPECT_FALSE(p.disk.criticalError.has_value());
    EXPECT_TRUE(p.disk.remoteDrives.empty());
    EXPECT_FALSE(p.bios.timerResetsLimits);
}

TEST(Profile, MemoryFilesAreRelativeToTheProfile) {
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string d = folder.Path();
    ASSERT_TRUE(WriteText(d + "/dump.bin", "ABC"));
    ASSERT_TRUE(WriteText(d + "/board.toml", "[[memory]]\naddress = 0xE4000\nfile = \"dump.bin\"\n"));
    Profile p;
    std::string error;
    ASSERT_TRUE(LoadProfileFile(d + "/board.toml", p, error)) << error;
    Board board(p);
    EXPECT_EQ(board.PeekPhys(0xE4000, 3), (std::vector<uint8_t>{'A', 'B', 'C'}));
}

TEST(Profile, BoardRefusesAnInvalidProfileBuiltInCode) {
    Profile p = DefaultProfile();
    p.identity->address = p.acpi->rsdpAddress;
    EXPECT_THROW(Board board(p), std::invalid_argument);
}

}  // namespace
}  // namespace vboard
