// tovrin-pack and tovrin-mkimage as users run them: the packed file's bytes,
// the programs the packer refuses, and the sample image's identity record.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/pack_format.h"
#include "firmware/bios_id_record.h"
#include "subprocess.h"
#include "tests/app/test_files.h"

namespace {

Bytes Template(uint32_t imageOffset = 0, const char* label = "TOVRIN-V1") {
    Bytes bytes(kPlaceOffsetSize, 0);
    memcpy(bytes.data(), "$OFFSET$", 8);
    for (int i = 0; i < 4; ++i) bytes[8 + i] = static_cast<uint8_t>(imageOffset >> (8 * i));
    memcpy(bytes.data() + 12, label, strlen(label));
    return bytes;
}

class Tools : public testing::Test {
protected:
    RunResult Run(const std::vector<std::string>& args) { return RunProgram(args, work.Path(), work.Path()); }
    RunResult Pack(const Bytes& program, const Bytes& image) {
        WriteBytes(work / "PROG.EXE", program);
        WriteBytes(work / "IMAGE.BIN", image);
        return Run({TOVRIN_PACK, work / "PROG.EXE", work / "IMAGE.BIN", "-o", work / "FLASH.EXE"});
    }
    ScratchFolder work;
};

TEST_F(Tools, PackLaysOutProgramBlockImageAndTrailer) {
    Bytes program = Filler(300);
    Plant(program, 100, Template());
    const Bytes image = Filler(5000, 9);
    RunResult r = Pack(program, image);
    ASSERT_EQ(r.status, 0) << r.err;

    const uint32_t offset = 300 + 25;
    Bytes expected = program;
    Plant(expected, 100, Template(offset));
    Bytes block(25, 0);
    memcpy(block.data(), "$OFFSET$", 8);
    expected.insert(expected.end(), block.begin(), block.end());
    expected.insert(expected.end(), image.begin(), image.end());
    Bytes trailer(kPackTrailerSize);
    MakePackTrailer(offset).Pack(trailer.data());
    expected.insert(expected.end(), trailer.begin(), trailer.end());
    EXPECT_EQ(ReadBytes(work / "FLASH.EXE"), expected);
}

struct Refused {
    const char* name;
    Bytes program;
    const char* reason;  // part of the message on standard error
};

std::vector<Refused> RefusedPrograms() {
    std::vector<Refused> cases;
    cases.push_back({"NoRecord", Filler(300), "holds no Place_Offset record"});
    // a '$' 10 bytes ahead hides the template from the utility's scan
    Bytes hidden = Filler(300);
    Plant(hidden, 100, Template());
    hidden[90] = '$';
    cases.push_back({"HiddenTemplate", hidden, "holds no Place_Offset record"});
    Bytes hiddenThenOther = hidden;
    Plant(hiddenThenOther, 200, Template(0, "OTHER"));
    cases.push_back({"HiddenTemplateThenAnotherRecord", hiddenThenOther, "is not the program's template"});
    Bytes otherFirst = Filler(300);
    Plant(otherFirst, 50, Template(0, "OTHER"));
    Plant(otherFirst, 150, Template());
    cases.push_back({"AnotherRecordFirst", otherFirst, "is not the program's template"});
    Bytes twice = Filler(300);
    Plant(twice, 50, Template());
    Plant(twice, 150, Template());
    cases.push_back({"TwoTemplates", twice, "copies of the template"});
    return cases;
}

TEST_F(Tools, PackRefusesProgramsWhoseFirstRecordIsNotTheirTemplate) {
    for (const Refused& c : RefusedPrograms()) {
        SCOPED_TRACE(c.name);
        RunResult r = Pack(c.program, Filler(100));
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_FALSE(FileExists(work / "FLASH.EXE"));
    }
}

TEST_F(Tools, PackRefusesAPackedProgramAndOverwritingItsInputs) {
    Bytes program = Filler(300);
    Plant(program, 100, Template());
    ASSERT_EQ(Pack(program, Filler(100)).status, 0);
    RunResult again = Run({TOVRIN_PACK, work / "FLASH.EXE", work / "IMAGE.BIN", "-o", work / "TWICE.EXE"});
    EXPECT_EQ(again.status, 2);
    EXPECT_NE(again.err.find("is a packed file already"), std::string::npos) << again.err;
    const Bytes imageBefore = ReadBytes(work / "IMAGE.BIN");
    RunResult onto = Run({TOVRIN_PACK, work / "PROG.EXE", work / "IMAGE.BIN", "-o", work / "IMAGE.BIN"});
    EXPECT_EQ(onto.status, 2);
    EXPECT_EQ(ReadBytes(work / "IMAGE.BIN"), imageBefore);
    EXPECT_EQ(Run({TOVRIN_PACK, work / "PROG.EXE"}).status, 2);
    EXPECT_EQ(Run({TOVRIN_PACK, "--help"}).status, 0);
}

TEST_F(Tools, StandInCarriesOnlyTheTemplate) {
    ASSERT_EQ(Run({TOVRIN_PACK, "--stand-in", "-o", work / "STANDIN.EXE"}).status, 0);
    const Bytes standIn = ReadBytes(work / "STANDIN.EXE");
    ASSERT_EQ(standIn.size(), 1024u);
    EXPECT_EQ(Bytes(standIn.begin() + 512, standIn.begin() + 536), Template());
    EXPECT_EQ(Run({TOVRIN_PACK, work / "STANDIN.EXE", work / "STANDIN.EXE", "-o", work / "F.EXE"}).status, 0);
}

TEST_F(Tools, MkimagePlacesOneCompleteRecordInADeterministicFiller) {
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "64K", "-o", work / "A.BIN"}).status, 0);
    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "0x10000", "-o", work / "B.BIN"}).status, 0);
    const Bytes a = ReadBytes(work / "A.BIN");
    ASSERT_EQ(a.size(), 0x10000u);
    EXPECT_EQ(a, ReadBytes(work / "B.BIN"));
    BiosIdRecord r = BiosIdRecord::Unpack(a.data() + 0x1000);
    EXPECT_TRUE(BiosIdRecord::HasSignature(a.data() + 0x1000));
    EXPECT_EQ(ByteSum(a.data() + 0x1000, 64), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.modelName), 15), "TVR-B450 GAMING");
    EXPECT_EQ(r.modelName[15], 0);
    EXPECT_EQ(r.majorVersion, 1);
    EXPECT_EQ(r.minorVersion, 70);
    EXPECT_EQ(r.minMajor, 1);
    EXPECT_EQ(r.minMinor, 50);
    EXPECT_EQ(r.year, 2021);

    ASSERT_EQ(Run({TOVRIN_MKIMAGE, "--size", "256", "--model", "X", "--version", "2.05", "--revision", "",
                   "-o", work / "SMALL.BIN"})
                  .status,
              0);
    const Bytes small = ReadBytes(work / "SMALL.BIN");
    ASSERT_EQ(small.size(), 256u);
    BiosIdRecord s = BiosIdRecord::Unpack(small.data());  // offset 0 in an image this small
    EXPECT_TRUE(BiosIdRecord::HasSignature(small.data()));
    EXPECT_EQ(s.majorVersion, 2);
    EXPECT_EQ(s.minorVersion, 5);
    EXPECT_EQ(s.revision, 0);

    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--size", "32", "-o", work / "C.BIN"},
          std::vector<std::string>{"--version", "1.256", "-o", work / "C.BIN"},
          std::vector<std::string>{"--model", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456", "-o", work / "C.BIN"},
          std::vector<std::string>{"--size", "1K"}}) {
        std::vector<std::string> command = {TOVRIN_MKIMAGE};
        command.insert(command.end(), bad.begin(), bad.end());
        EXPECT_EQ(Run(command).status, 2);
    }
    EXPECT_FALSE(FileExists(work / "C.BIN"));
}

}  // namespace
