// Hand-assembled DOS programs on the emulated processor and the virtual
// board: what they do must reach the board exactly as the program did it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/cpu/asm16.h"
#include "tests/support/bytes.h"  // Le16At
#include "tests/support/files.h"  // ScratchFolder, ReadText
#include "vboard/board.h"
#include "vboard/cpu/dos_run.h"
#include "vboard/nvram.h"

namespace {

using asm16::AX;
using asm16::BP;
using asm16::BX;
using asm16::Code;
using asm16::CX;
using asm16::DI;
using asm16::DX;
using asm16::ES;
using asm16::Reg16;
using asm16::SI;
using vboard::Board;
using vboard::MachineFault;
using vboard::WarmBootReached;

constexpr uint16_t kData = 0x300;  // the programs' data, after their code

// A literal with its embedded NULs, without the closing one.
template <size_t N>
std::string Bytes(const char (&text)[N]) {
    return std::string(text, N - 1);
}

class CpuRun : public ::testing::Test {
protected:
    void SetUp() override { UseProfile(vboard::DefaultProfile()); }

    void UseProfile(const vboard::Profile& profile) {
        // A fresh drive C: for each board.
        dir_ = scratch_ / "C";
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        board_ = std::make_unique<Board>(profile);
        board_->MapDrive('C', dir_.string());
    }

    // Runs the image as C:\TEST.EXE; standard output and error are kept.
    int Run(const std::vector<uint8_t>& image, const std::vector<std::string>& args = {}, bool commandCrLf = false) {
        std::string exe = (dir_ / "TEST.EXE").string();
        std::vector<uint8_t> file = asm16::MakeMz(image);
        WriteBytes(exe, file);
        std::string outPath = (dir_ / "stdout.bin").string(), errPath = (dir_ / "stderr.bin").string();
        struct Fd {
            int fd;
            ~Fd() { close(fd); }
        } out{open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)},
            err{open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)};
        vboard::cpu::DosStreams streams;
        streams.output = out.fd;
        streams.error = err.fd;
        streams.commandCrLf = commandCrLf;
        struct Collect {
            CpuRun* t;
            std::string out, err;
            ~Collect() {
                t->out_ = ReadText(out);
                t->err_ = ReadText(err);
            }
        } collect{this, outPath, errPath};
        return vboard::cpu::RunDosProgram(*board_, {exe, "C:\\TEST.EXE", args}, streams);
    }

    std::string FaultOf(const std::vector<uint8_t>& image) {
        try {
            Run(image);
        } catch (const MachineFault& fault) {
            return fault.what();
        }
        return "(no fault)";
    }

    // The little-endian word at a physical address.
    uint16_t Peek16(uint32_t address) const { return Le16At(board_->PeekPhys(address, 2).data()); }
    // Where the prologue found the program.
    uint32_t Base() const { return static_cast<uint32_t>(Peek16(0x500)) * 16; }
    uint32_t Data32(uint16_t offset) const { return board_->PeekPhys32(Base() + offset); }
    uint16_t Data16(uint16_t offset) const { return static_cast<uint16_t>(Data32(offset)); }

    ScratchFolder scratch_;
    std::filesystem::path dir_;
    std::unique_ptr<Board> board_;
    std::string out_, err_;
};

// INT 21h 36h: [disk] free_kb in the four registers, FFFFh in AX for a
// drive that is not mapped.
TEST_F(CpuRun, FreeSpaceOfADrive) {
    vboard::Profile profile = vboard::DefaultProfile();
    profile.disk.freeKb = 100;  // 200 clusters of 512 bytes
    UseProfile(profile);
    asm16::Code c;
    c.Prologue();
    c.Raw({0xB4, 0x36, 0xB2, 0x00}).Int(0x21);  // mov ah, 36h; mov dl, 0 (the current drive)
    c.StoreAx(0x200).StoreBx(0x202).Raw({0x89, 0x0E}).Imm16(0x204).StoreDx(0x206);  // mov [204h], cx
    c.Raw({0xB4, 0x36, 0xB2, 0x05}).Int(0x21);                                      // E:, not mapped
    c.StoreAx(0x208);
    c.Exit(0);
    ASSERT_EQ(Run(asm16::Image(c)), 0);
    EXPECT_EQ(Data32(0x200) & 0xFFFF, 1u);    // sectors per cluster
    EXPECT_EQ(Data32(0x200) >> 16, 200u);     // free clusters
    EXPECT_EQ(Data32(0x204) & 0xFFFF, 512u);  // bytes per sector
    EXPECT_GE(Data32(0x204) >> 16, 200u);     // total clusters
    EXPECT_EQ(Data32(0x208) & 0xFFFF, 0xFFFFu);
}

TEST_F(CpuRun, ExitCodeAndMemoryWritesReachTheBoard) {
    Code c;
    c.Prologue().Mov(AX, 0x40).MovSreg(ES, AX).StoreEsWordImm(0x72, 0x1234).Exit(7);
    EXPECT_EQ(Run(asm16::Image(c)), 7);
    EXPECT_EQ(board_->ResetFlagWord(), 0x1234);
    EXPECT_FALSE(board_->ResetJumped());
}

TEST_F(CpuRun, PspAndEnvironmentAsDosLaysThemDown) {
    struct Case {
        std::string comspec;
        std::vector<std::string> args;
        std::string tail;
        std::string environment;  // up to and including argv[0]'s NUL
    };
    const Case cases[] = {
        {"C:\\COMMAND.COM",
         {"/X", "/ROM:A.BIN"},
         " /X /ROM:A.BIN",
         Bytes("COMSPEC=C:\\COMMAND.COM\0\0\1\0C:\\TEST.EXE\0")},
        {"", {}, "", Bytes("\0\1\0C:\\TEST.EXE\0")},
    };
    for (const Case& k : cases) {
        board_->SetComspec(k.comspec);
        Code c;
        c.Prologue().Exit(0);
        ASSERT_EQ(Run(asm16::Image(c), k.args), 0);
        uint32_t psp = Base() - 0x100;
        EXPECT_EQ(board_->PeekPhys8(psp), 0xCD);  // INT 20h
        EXPECT_EQ(board_->PeekPhys8(psp + 1), 0x20);
        EXPECT_EQ(Peek16(psp + 2), 0xA000);  // all memory
        std::vector<uint8_t> tail = board_->PeekPhys(psp + 0x80, static_cast<uint32_t>(k.tail.size() + 2));
        EXPECT_EQ(tail[0], k.tail.size());
        EXPECT_EQ(std::string(tail.begin() + 1, tail.end() - 1), k.tail);
        EXPECT_EQ(tail.back(), '\r');
        uint32_t env = Peek16(psp + 0x2C) * 16u;
        std::vector<uint8_t> bytes = board_->PeekPhys(env, static_cast<uint32_t>(k.environment.size()));
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), k.environment);
        UseProfile(vboard::DefaultProfile());
    }
}

TEST_F(CpuRun, StandardHandlesWriteTheProgramsBytesUnchanged) {
    Code c;
    c.Prologue();
    c.Mov(BX, 1).Mov(CX, 4).Mov(DX, kData).Dos(0x4000);
    c.Mov(DX, kData + 0x10).Dos(0x0900);
    c.Mov(DX, '!').Dos(0x0200);
    c.Mov(BX, 2).Mov(CX, 3).Mov(DX, kData + 0x18).Dos(0x4000);
    c.Exit(0);
    std::vector<uint8_t> image = asm16::Image(c);
    asm16::Plant(image, kData, "A\r\nB");
    asm16::Plant(image, kData + 0x10, "hi$");
    asm16::Plant(image, kData + 0x18, "err");
    ASSERT_EQ(Run(image), 0);
    EXPECT_EQ(out_, "A\r\nBhi!");
    EXPECT_EQ(err_, "err");
}

TEST_F(CpuRun, PortsReachTheBoard) {
    vboard::Profile profile = vboard::DefaultProfile();
    profile.displayStatus = 0x5A;
    UseProfile(profile);
    Code c;
    c.Prologue();
    c.Mov(DX, 0x3DA).InAlDx().StoreAl(kData);
    c.Mov(DX, 0x92).MovAl(0x02).OutDxAl();
    c.Exit(0);
    ASSERT_EQ(Run(asm16::Image(c)), 0);
    EXPECT_EQ(Data16(kData) & 0xFF, 0x5A);
    EXPECT_TRUE(board_->A20Open());
}

// The program builds a parameter block as the firmware's variable service
// does; the handler reads it at EBX in the board's memory and answers into it.
TEST_F(CpuRun, SmiHandlerSeesTheProgramsRegistersAndBlock) {
    struct Case {
        std::vector<uint8_t> statuses;
        uint16_t answer;  // the command word after the SMI
        bool stored;
    };
    const Case cases[] = {{{}, 0x00EF, true}, {{0x87}, 0x87EF, false}};
    for (const Case& k : cases) {
        vboard::Profile profile = vboard::DefaultProfile();
        profile.smi->statuses = k.statuses;
        UseProfile(profile);
        const uint16_t block = kData, name = kData + 0x40, data = kData + 0x60;
        Code c;
        c.Prologue();
        c.LinearOf(name).StoreEax(block + 16);
        c.LinearOf(data).StoreEax(block + 28);
        c.LinearOf(block).StoreEax(block + 36);
        c.Raw({0x66, 0x89, 0xC3, 0x66, 0x89, 0xC6, 0x66, 0x83, 0xC6, 0x20});  // mov ebx, eax; mov esi, eax; add esi, 32
        c.Mov(AX, 0x03EF).Mov(DX, 0xB2).OutDxAl();
        c.LoadAx(block + 32).StoreAx(kData + 0x80);
        c.Exit(0);
        std::vector<uint8_t> image = asm16::Image(c);
        vboard::Guid guid;
        ASSERT_TRUE(vboard::ParseGuid("BBD1FC96-035D-41E6-A79C-7C5F9DAC5108", guid));
        asm16::Plant(image, block, std::vector<uint8_t>(guid.begin(), guid.end()));
        asm16::Plant(image, block + 20, std::vector<uint8_t>{7, 0, 0, 0, 3, 0, 0, 0});
        asm16::Plant(image, block + 32, std::vector<uint8_t>{0xEF, 0x03, 0, 0});
        asm16::Plant(image, name, std::vector<uint8_t>{'T', 0, 'e', 0, 's', 0, 't', 0, 0, 0});
        asm16::Plant(image, data, std::vector<uint8_t>{1, 2, 3});
        ASSERT_EQ(Run(image), 0);

        ASSERT_EQ(board_->SmiLog().size(), 1u);
        const vboard::SmiExchange& x = board_->SmiLog().back();
        EXPECT_EQ(x.regs.ebx, Base() + block);
        EXPECT_EQ(x.regs.esi, Base() + block + 32);
        EXPECT_EQ(x.regs.ax, 0x03EF);
        EXPECT_EQ(x.regs.dx, 0xB2);
        // As the program wrote it, before the handler answered into the command dword.
        std::vector<uint8_t> now = board_->PeekPhys(Base() + block, 40);
        now[32] = 0xEF;
        now[33] = 0x03;
        EXPECT_EQ(x.block, now);
        EXPECT_EQ(Data16(kData + 0x80), k.answer);
        const vboard::NvramVariable* v = board_->Nvram().Find(std::string("Test"), guid);
        ASSERT_EQ(v != nullptr, k.stored);
        if (v != nullptr) {
            EXPECT_EQ(v->data, (std::vector<uint8_t>{1, 2, 3}));
        }
    }
}

TEST_F(CpuRun, RdmsrAndWrmsrUseTheBoardsMsrWithEsiAndEdi) {
    board_->SetMsr(0xC001001F, 0x0000123400005678ull);
    Code c;
    c.Prologue();
    c.Mov32(CX, 0xC001001F).Mov32(SI, 0x11111111).Mov32(DI, 0x22222222);
    c.Rdmsr().StoreEax(kData).StoreEdx(kData + 4);
    c.Mov32(AX, 5).Mov32(DX, 0x4000).Wrmsr().StoreEcx(kData + 8);
    c.Exit(0);
    ASSERT_EQ(Run(asm16::Image(c)), 0);
    EXPECT_EQ(Data32(kData), 0x5678u);
    EXPECT_EQ(Data32(kData + 4), 0x1234u);
    EXPECT_EQ(Data32(kData + 8), 0xC001001Fu);
    EXPECT_EQ(board_->Msr(0xC001001F), 0x0000400000000005ull);
    ASSERT_EQ(board_->MsrLog().size(), 2u);
    for (const vboard::MsrAccess& a : board_->MsrLog()) {
        EXPECT_EQ(a.msr, 0xC001001Fu);
        EXPECT_EQ(a.esi, 0x11111111u);
        EXPECT_EQ(a.edi, 0x22222222u);
    }
    EXPECT_TRUE(board_->MsrLog()[1].write);
}

TEST_F(CpuRun, CpuidAnswersFromTheBoard) {
    board_->SetCpuid(0x80000008, RegisterSet{0xA1, 0xB2, 0xC3, 0xD4});
    Code c;
    c.Prologue().Mov32(AX, 0x80000008).Cpuid();
    c.StoreEax(kData).StoreEbx(kData + 4).StoreEcx(kData + 8).StoreEdx(kData + 12).Exit(0);
    ASSERT_EQ(Run(asm16::Image(c)), 0);
    EXPECT_EQ(Data32(kData), 0xA1u);
    EXPECT_EQ(Data32(kData + 4), 0xB2u);
    EXPECT_EQ(Data32(kData + 8), 0xC3u);
    EXPECT_EQ(Data32(kData + 12), 0xD4u);
}

// The flat switch as the DOS door makes it, on a GDT in the program's data.
std::vector<uint8_t> FlatProgram(const std::vector<uint8_t>& descriptor, uint16_t gdtLimit) {
    const uint16_t gdt = kData, operand = kData + 0x20;
    Code c;
    c.Prologue().LinearOf(gdt).StoreEax(operand + 2).FlatSwitch(operand);
    c.Mov32(BX, 0xF8000).FlatReadEbx().StoreEax(kData + 0x40);
    c.Mov32(BX, 0x00200000).Mov32(AX, 0xA5A55A5A).FlatWriteEbx();
    c.Exit(0);
    std::vector<uint8_t> image = asm16::Image(c);
    asm16::Plant(image, gdt, std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0x9A, 0, 0});
    asm16::Plant(image, gdt + 16, descriptor);
    asm16::Plant(image, operand,
                 std::vector<uint8_t>{static_cast<uint8_t>(gdtLimit), static_cast<uint8_t>(gdtLimit >> 8)});
    return image;
}

const std::vector<uint8_t> kFlatDescriptor = {0xFF, 0xFF, 0, 0, 0, 0x92, 0xCF, 0};

TEST_F(CpuRun, FlatSwitchTheBoardAcceptsOpensFourGigabytes) {
    ASSERT_EQ(Run(FlatProgram(kFlatDescriptor, 0x17)), 0);
    EXPECT_TRUE(board_->FlatMode());
    EXPECT_EQ(Data32(kData + 0x40), board_->PeekPhys32(0xF8000));
    EXPECT_EQ(board_->PeekPhys32(0x200000), 0xA5A55A5Au);
}

TEST_F(CpuRun, FlatSwitchWithABadDescriptorIsAMachineFault) {
    struct Case {
        std::vector<uint8_t> descriptor;
        uint16_t limit;
        const char* fault;
    };
    const Case cases[] = {
        {{0xFF, 0xFF, 0, 0, 0, 0x12, 0xCF, 0}, 0x17, "not present"},
        {{0xFF, 0xFF, 0, 0, 0, 0x9A, 0xCF, 0}, 0x17, "a code segment"},
        {{0xFF, 0xFF, 0, 0, 0, 0x92, 0x4F, 0}, 0x17, "byte granularity"},
        {{0xFF, 0xFF, 0, 0, 1, 0x92, 0xCF, 0}, 0x17, "base is 00010000h"},
        {{0xFF, 0xFF, 0, 0, 0, 0x92, 0xC7, 0}, 0x17, "limit is 7FFFFh"},
        {kFlatDescriptor, 0x0F, "does not cover selector 10h"},
    };
    for (const Case& k : cases) {
        std::string fault = FaultOf(FlatProgram(k.descriptor, k.limit));
        EXPECT_NE(fault.find(k.fault), std::string::npos) << fault;
        EXPECT_FALSE(board_->FlatMode());
        UseProfile(vboard::DefaultProfile());
    }
}

// On a BIOS that sets the limits back, the switch holds until the next
// service: a flat write after INT 1Ah faults unless the program switches
// again.
TEST_F(CpuRun, ABiosThatResetsSegmentLimitsUndoesTheSwitch) {
    for (bool switchAgain : {false, true}) {
        vboard::Profile profile = vboard::DefaultProfile();
        profile.bios.segmentLimits = vboard::SegmentLimits::kReset;
        UseProfile(profile);
        const uint16_t gdt = kData, operand = kData + 0x20;
        Code c;
        c.Prologue().LinearOf(gdt).StoreEax(operand + 2).FlatSwitch(operand);
        c.Mov(AX, 0x0000).Int(0x1A);
        if (switchAgain) c.FlatSwitch(operand);
        c.Mov32(BX, 0x00200000).Mov32(AX, 0xA5A55A5A).FlatWriteEbx();
        c.Exit(0);
        std::vector<uint8_t> image = asm16::Image(c);
        asm16::Plant(image, gdt + 16, kFlatDescriptor);
        asm16::Plant(image, operand, std::vector<uint8_t>{0x17, 0x00});
        std::string fault = FaultOf(image);
        if (switchAgain) {
            EXPECT_EQ(fault, "(no fault)");
            EXPECT_EQ(board_->PeekPhys32(0x200000), 0xA5A55A5Au);
        } else {
            EXPECT_EQ(fault,
                      "a flat write at 00200000h after a BIOS or DOS call set the FS limit back to 64 KB, before a "
                      "new switch");
        }
    }
}

// An FS offset beyond the 64 KB limit, also one that reaches memory below
// 1 MB + 64 KB, where a segment of another base could go legitimately.
TEST_F(CpuRun, AccessAboveTheRealModeLimitBeforeTheSwitchFaults) {
    for (uint32_t address : {0x00200000u, 0x000F8000u, 0x00010000u}) {
        Code c;
        c.Prologue().Mov32(BX, address).FlatReadEbx().Exit(0);
        std::string fault = FaultOf(asm16::Image(c));
        EXPECT_NE(fault.find("before the switch to flat real mode"), std::string::npos) << fault;
        UseProfile(vboard::DefaultProfile());
    }
    // rep movsb from FS:[ESI]: the whole run of bytes counts.
    Code c;
    c.Prologue().Mov32(SI, 0xFFF0).Mov32(DI, kData).Mov32(CX, 0x20).Raw({0x64, 0x67, 0xF3, 0xA4}).Exit(0);
    std::string fault = FaultOf(asm16::Image(c));
    EXPECT_NE(fault.find("a flat read at 0000FFF0h before the switch"), std::string::npos) << fault;
    UseProfile(vboard::DefaultProfile());
    Code inside;
    inside.Prologue().Mov32(BX, 0xFFFC).FlatReadEbx().Exit(0);
    EXPECT_EQ(FaultOf(asm16::Image(inside)), "(no fault)");
}

TEST_F(CpuRun, A20GateWrapsAtOneMegabyteUntilOpened) {
    Code c;
    c.Prologue().Mov(AX, 0xFFFF).MovSreg(ES, AX);
    c.StoreEsWordImm(0x0010, 0xBEEF);  // FFFF:0010 = 100000h, wraps to 0
    c.Mov(DX, 0x92).MovAl(0x02).OutDxAl();
    c.StoreEsWordImm(0x0020, 0xCAFE);  // 100010h
    c.Exit(0);
    ASSERT_EQ(Run(asm16::Image(c)), 0);
    EXPECT_EQ(Peek16(0), 0xBEEF);
    EXPECT_EQ(Peek16(0x100010), 0xCAFE);
    EXPECT_NE(Peek16(0x10), 0xCAFE);
}

TEST_F(CpuRun, FarJumpToTheResetVectorIsTheWarmBoot) {
    for (bool flag : {true, false}) {
        Code c;
        c.Prologue();
        if (flag) c.Mov(AX, 0x40).MovSreg(ES, AX).StoreEsWordImm(0x72, 0x1234);
        c.FarJump(0xFFFF, 0x0000);
        EXPECT_THROW(Run(asm16::Image(c)), WarmBootReached);
        EXPECT_TRUE(board_->ResetJumped());
        EXPECT_EQ(board_->ResetFlagAtJump(), flag);
        UseProfile(vboard::DefaultProfile());
    }
}

TEST_F(CpuRun, FileServicesWorkOnTheMappedDrive) {
    Code c;
    c.Prologue();
    c.Mov(DX, kData).Mov(CX, 0).Dos(0x3C00).Raw({0x89, 0xC3});  // create; mov bx, ax
    c.Mov(CX, 5).Mov(DX, kData + 0x20).Dos(0x4000).StoreAx(kData + 0x80);
    c.Mov(CX, 0).Mov(DX, 1).Dos(0x4200);  // seek to 1
    c.Mov(CX, 1).Mov(DX, kData + 0x28).Dos(0x4000);
    c.Mov(CX, 0).Mov(DX, 0).Dos(0x4202).StoreAx(kData + 0x82);  // seek to the end: the size
    c.Dos(0x3E00);
    c.Mov(DX, kData).Dos(0x3D00).Raw({0x89, 0xC3});  // open for reading
    c.Mov(CX, 16).Mov(DX, kData + 0x90).Dos(0x3F00).StoreAx(kData + 0x84);
    c.Dos(0x3E00);
    c.Mov(DX, kData).Dos(0x4100).StoreFlags(kData + 0x86);  // delete
    c.Mov(DX, kData).Dos(0x3D00).StoreAx(kData + 0x88).StoreFlags(kData + 0x8A);
    c.Exit(0);
    std::vector<uint8_t> image = asm16::Image(c);
    asm16::Plant(image, kData, Bytes("c:\\out.bin\0"));
    asm16::Plant(image, kData + 0x20, "hello");
    asm16::Plant(image, kData + 0x28, "J");
    ASSERT_EQ(Run(image), 0);
    EXPECT_EQ(Data16(kData + 0x80), 5);
    EXPECT_EQ(Data16(kData + 0x82), 5);
    EXPECT_EQ(Data16(kData + 0x84), 5);
    EXPECT_EQ(board_->PeekPhys(Base() + kData + 0x90, 5), (std::vector<uint8_t>{'h', 'J', 'l', 'l', 'o'}));
    EXPECT_EQ(Data16(kData + 0x86) & 1, 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.bin"));
    EXPECT_EQ(Data16(kData + 0x88), 2);  // file not found
    EXPECT_EQ(Data16(kData + 0x8A) & 1, 1);
}

// The emulated DOS meets the board's 8.3 name rules on every file call.
TEST_F(CpuRun, FileNamesFollowDosEightDotThreeRules) {
    WriteText((dir_ / "FLASHUPD.EXE").string(), "cut");
    WriteText((dir_ / "DOSROM").string(), "dosrom");
    WriteText((dir_ / "LongFileName.bin").string(), "hidden");
    struct Call {
        uint16_t ax;
        const char* name;
        bool carry;
        uint16_t error;  // AX when carry is set
    } const calls[] = {
        {0x3D00, "C:\\FLASHUPDATE2021.EXE", false, 0},
        {0x3D00, "c:\\dosrom.", false, 0},
        {0x3D00, "C:\\LONGFILENAME.BIN", true, 2},  // the host file is unseen
        {0x3D00, "C:\\LongFileName.bin", true, 2},
        {0x3D00, "C:\\FL+SH.EXE", true, 3},
        {0x3D00, "C:\\ONE.TWO.3", true, 3},
        {0x3C00, "C:\\NEWFILENAME.TXT", false, 0},
        {0x3C00, "C:\\A B.TXT", true, 3},
        {0x4100, "C:\\FL?SH.EXE", true, 3},
        {0x4100, "C:\\FLASHUPDATE2021.EXE", false, 0},
    };
    constexpr size_t kCount = sizeof calls / sizeof calls[0];
    const uint16_t names = kData, results = kData + 0x200, trueName = kData + 0x300;
    Code c;
    c.Prologue();
    for (size_t i = 0; i < kCount; ++i) {
        c.Mov(DX, static_cast<uint16_t>(names + 0x20 * i)).Mov(CX, 0).Dos(calls[i].ax);
        c.StoreAx(static_cast<uint16_t>(results + 4 * i)).StoreFlags(static_cast<uint16_t>(results + 4 * i + 2));
    }
    c.MovFromSreg(AX, asm16::DS).MovSreg(ES, AX).Mov(SI, names + 0x20).Mov(DI, trueName).Dos(0x6000);
    c.Exit(0);
    ASSERT_LE(c.bytes.size(), kData);  // the code stays clear of the data
    std::vector<uint8_t> image = asm16::Image(c);
    for (size_t i = 0; i < kCount; ++i)
        asm16::Plant(image, static_cast<uint16_t>(names + 0x20 * i), std::string(calls[i].name) + '\0');
    ASSERT_EQ(Run(image), 0);
    for (size_t i = 0; i < kCount; ++i) {
        SCOPED_TRACE(calls[i].name);
        EXPECT_EQ((Data16(static_cast<uint16_t>(results + 4 * i + 2)) & 1) != 0, calls[i].carry);
        if (calls[i].carry) {
            EXPECT_EQ(Data16(static_cast<uint16_t>(results + 4 * i)), calls[i].error);
        }
    }
    std::vector<uint8_t> name = board_->PeekPhys(Base() + trueName, 10);
    EXPECT_EQ(std::string(name.begin(), name.end()), Bytes("C:\\DOSROM\0"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "NEWFILEN.TXT"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "FLASHUPD.EXE"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "LongFileName.bin"));
}

// Code read from a file over code that already ran (an overlay) runs as read.
TEST_F(CpuRun, CodeReadFromAFileReplacesCodeThatRan) {
    const uint16_t buffer = kData + 0x40;
    Code c;
    c.Prologue();
    for (uint16_t name : {kData, static_cast<uint16_t>(kData + 0x10)}) {
        c.Mov(DX, name).Dos(0x3D00).Raw({0x89, 0xC3});  // open; mov bx, ax
        c.Mov(CX, 3).Mov(DX, buffer).Dos(0x3F00).Dos(0x3E00);
        uint16_t next = static_cast<uint16_t>(c.Here() + 3);
        c.Raw({0xE8}).Imm16(static_cast<uint16_t>(buffer - next));  // call buffer
        c.StoreAl(name == kData ? kData + 0x80 : kData + 0x81);
    }
    c.Exit(0);
    std::vector<uint8_t> image = asm16::Image(c);
    asm16::Plant(image, kData, Bytes("C:\\A.BIN\0"));
    asm16::Plant(image, kData + 0x10, Bytes("C:\\B.BIN\0"));
    WriteText((dir_ / "A.BIN").string(), "\xB0\x01\xC3");  // mov al, 1; ret
    WriteText((dir_ / "B.BIN").string(), "\xB0\x02\xC3");
    ASSERT_EQ(Run(image), 0);
    EXPECT_EQ(Data16(kData + 0x80), 0x0201);
}

TEST_F(CpuRun, WhatIsNotModelledIsAMachineFault) {
    struct Case {
        const char* what;
        std::vector<uint8_t> code;
        const char* fault;
    };
    const Case cases[] = {
        {"disk BIOS", {0xCD, 0x13}, "INT 13h at"},
        {"DOS function", {0xB4, 0x57, 0xCD, 0x21}, "INT 21h function 57h"},
        {"video mode", {0xB4, 0x00, 0xCD, 0x10}, "INT 10h function 00h"},
        {"divide by zero", {0x31, 0xC9, 0xF7, 0xF1}, "processor exception 00h"},
        {"halt", {0xF4}, "halted"},
        {"undefined opcode", {0x0F, 0x0B}, "an invalid instruction at"},
        {"jump into the firmware", {0xEA, 0x00, 0x00, 0x00, 0xF0}, "execution left the RAM at F000:0000"},
    };
    for (const Case& k : cases) {
        Code c;
        c.Prologue().Raw({});
        c.bytes.insert(c.bytes.end(), k.code.begin(), k.code.end());
        c.Exit(0);
        std::string fault = FaultOf(asm16::Image(c));
        EXPECT_NE(fault.find(k.fault), std::string::npos) << k.what << ": " << fault;
    }
}

TEST_F(CpuRun, MissingMsrFaultsAsOnTheBoard) {
    Code c;
    c.Prologue().Mov32(CX, 0x10).Rdmsr().Exit(0);  // an index Unicorn itself knows (the TSC)
    std::string fault = FaultOf(asm16::Image(c));
    EXPECT_NE(fault.find("RDMSR of 00000010h"), std::string::npos) << fault;
}

// The console output writes a cell with 09h and moves on with 0Eh: the board
// gets one character in the 09h attribute; control characters take BL.
TEST_F(CpuRun, VideoServicesDriveTheBoardsScreen) {
    Code c;
    c.Prologue();
    c.Mov(AX, 0x0941).Mov(BX, 0x001E).Mov(CX, 1).Int(0x10);
    c.Mov(AX, 0x0E41).Int(0x10);
    c.Mov(AX, 0x0E0D).Int(0x10).Mov(AX, 0x0E0A).Int(0x10);
    c.Mov(AX, 0x0300).Mov(BX, 0).Int(0x10).StoreDx(kData);
    c.Mov(AX, 0x0F00).Int(0x10).StoreAx(kData + 2);
    c.Exit(0);
    ASSERT_EQ(Run(asm16::Image(c)), 0);
    const auto& output = board_->ConsoleOutput();
    ASSERT_EQ(output.size(), 3u);
    EXPECT_EQ(output[0].c, 'A');
    EXPECT_EQ(output[0].attribute, 0x1E);
    EXPECT_EQ(output[1].c, '\r');
    EXPECT_EQ(output[2].c, '\n');
    EXPECT_EQ(output[2].attribute, 0x1E);
    EXPECT_EQ(Data16(kData), 0x0100);      // row 1, column 0
    EXPECT_EQ(Data16(kData + 2), 0x5003);  // 80 columns, mode 3
    EXPECT_EQ(board_->PeekPhys8(0x484), 24);
}

// A 09h that no teletype of its character follows draws the cell in place:
// on the screen, the cursor where it was, and no console output.
TEST_F(CpuRun, CellWithoutTeletypeIsDrawnInPlace) {
    Code c;
    c.Prologue();
    c.Mov(AX, 0x0200).Mov(BX, 0).Mov(DX, 0x0203).Int(0x10);  // cursor to row 2, column 3
    c.Mov(AX, 0x0942).Mov(BX, 0x001E).Mov(CX, 1).Int(0x10);  // 'B' there
    c.Mov(AX, 0x0200).Mov(BX, 0).Mov(DX, 0x0204).Int(0x10);  // on, as a status line moves
    c.Mov(AX, 0x0943).Mov(BX, 0x0070).Mov(CX, 1).Int(0x10);  // 'C'
    c.Mov(AX, 0x0200).Mov(BX, 0).Mov(DX, 0x0203).Int(0x10);  // and back
    c.Mov(AX, 0x0300).Mov(BX, 0).Int(0x10).StoreDx(kData);
    c.Exit(0);
    ASSERT_EQ(Run(asm16::Image(c)), 0);
    EXPECT_TRUE(board_->ConsoleOutput().empty());
    EXPECT_EQ(board_->Screen().Cell(3, 2).c, 'B');
    EXPECT_EQ(board_->Screen().Cell(3, 2).attribute, 0x1E);
    EXPECT_EQ(board_->Screen().Cell(4, 2).c, 'C');
    EXPECT_EQ(board_->Screen().Cell(4, 2).attribute, 0x70);
    EXPECT_EQ(Data16(kData), 0x0203);
}

// INT 1Ah 00h: the board's clock in CX:DX, AL 0 (no midnight).
TEST_F(CpuRun, TimeOfDayComesFromTheBoardsClock) {
    Code c;
    c.Prologue().Mov(AX, 0x00FF).Int(0x1A).StoreAx(kData).StoreDx(kData + 2);
    c.Raw({0x89, 0xC8}).StoreAx(kData + 4);  // mov ax, cx
    c.Exit(0);
    uint32_t before = board_->ClockTicks();
    ASSERT_EQ(Run(asm16::Image(c)), 0);
    uint32_t after = board_->ClockTicks();
    uint32_t read = (static_cast<uint32_t>(Data16(kData + 4)) << 16) | Data16(kData + 2);
    EXPECT_EQ(Data16(kData) & 0xFF, 0);
    EXPECT_LE(before, read);
    EXPECT_LE(read, after);
}

// A BIOS that leaves upper register halves changed: every register the
// service returns nothing in comes back with another upper half (the low
// half as it was); CX and DX, which carry the count, as the service set them.
TEST_F(CpuRun, ClobberedRegistersKeepOnlyTheLowHalvesAndTheResults) {
    struct Register {
        const char* name;
        Reg16 reg;
        uint32_t value;
        bool result;
    };
    const Register kRegisters[] = {
        {"EAX", AX, 0x9ABC0000, false}, {"EBX", BX, 0x12345678, false}, {"ECX", CX, 0x2468FFFF, true},
        {"EDX", DX, 0x1357FFFF, true},  {"ESI", SI, 0x0BADF00D, false}, {"EDI", DI, 0xCAFE0123, false},
        {"EBP", BP, 0x7777AAAA, false},
    };
    for (vboard::ServiceRegisters mode : {vboard::ServiceRegisters::kKept, vboard::ServiceRegisters::kClobbered}) {
        vboard::Profile profile = vboard::DefaultProfile();
        profile.bios.registers = mode;
        UseProfile(profile);
        Code c;
        c.Prologue();
        for (const Register& r : kRegisters) c.Mov32(r.reg, r.value);
        c.Int(0x1A);
        for (size_t i = 0; i < std::size(kRegisters); ++i)  // mov [kData + 4i], r32
            c.Raw({0x66, 0x89, static_cast<uint8_t>(0x06 | (kRegisters[i].reg << 3))})
                .Imm16(static_cast<uint16_t>(kData + 4 * i));
        c.Exit(0);
        ASSERT_EQ(Run(asm16::Image(c)), 0);
        bool clobbered = mode == vboard::ServiceRegisters::kClobbered;
        for (size_t i = 0; i < std::size(kRegisters); ++i) {
            const Register& r = kRegisters[i];
            uint32_t after = Data32(static_cast<uint16_t>(kData + 4 * i));
            EXPECT_EQ(after >> 16 != r.value >> 16, clobbered && !r.result) << r.name << " " << std::hex << after;
            if (!r.result) {
                EXPECT_EQ(after & 0xFFFF, r.value & 0xFFFF) << r.name;
            }
        }
    }
}

TEST_F(CpuRun, KeystrokeGoesIntoTheBoardsKeyboardBuffer) {
    Code c;
    c.Prologue().Mov(CX, 0x1C0D).Mov(AX, 0x0500).Int(0x16).StoreAx(kData).Exit(0);
    ASSERT_EQ(Run(asm16::Image(c)), 0);
    EXPECT_EQ(board_->KeyboardBuffer(), (std::vector<uint16_t>{0x1C0D}));
    EXPECT_EQ(Data16(kData), 0x0500);  // AL 0: stored
}

TEST_F(CpuRun, CommandProcessorRunsPauseThroughTheBoard) {
    for (bool crlf : {true, false}) {
        WriteText((dir_ / "COMMAND.COM").string(), "");
        board_->SetComspec("C:\\COMMAND.COM");
        std::string keys = (dir_ / "keys").string();
        WriteText(keys, "x");
        int in = open(keys.c_str(), O_RDONLY);
        board_->SetStdinDescriptor(in);
        const uint16_t path = kData, block = kData + 0x40, tail = kData + 0x60;
        Code c;
        c.Prologue().MovFromSreg(AX, asm16::CS).StoreAx(block + 4).MovSreg(ES, AX);
        c.Mov(DX, path).Mov(BX, block).Dos(0x4B00).StoreFlags(kData + 0x80);
        c.Dos(0x4D00).StoreAx(kData + 0x82);
        c.Exit(0);
        std::vector<uint8_t> image = asm16::Image(c);
        asm16::Plant(image, path, Bytes("C:\\COMMAND.COM\0"));
        asm16::Plant(image, block,
                     std::vector<uint8_t>{0, 0, static_cast<uint8_t>(tail), static_cast<uint8_t>(tail >> 8)});
        asm16::Plant(image, tail, Bytes("\x09 /C pause\r"));
        ASSERT_EQ(Run(image, {}, crlf), 0);
        close(in);
        EXPECT_EQ(out_, crlf ? "Press any key to continue . . .\r\n" : "Press any key to continue . . .\n");
        EXPECT_EQ(Data16(kData + 0x80) & 1, 0);
        EXPECT_EQ(Data16(kData + 0x82), 0);
        UseProfile(vboard::DefaultProfile());
    }
}

TEST_F(CpuRun, DosQueriesAnswerFromTheBoard) {
    Code c;
    c.Prologue();
    c.Mov(BX, 1).Dos(0x4400).StoreDx(kData);
    c.MovFromSreg(AX, asm16::DS).MovSreg(ES, AX).Mov(SI, kData + 0x10).Mov(DI, kData + 0x40).Dos(0x6000);
    c.StoreFlags(kData + 2);
    c.Dos(0x6200).StoreBx(kData + 4);
    c.Exit(0);
    std::vector<uint8_t> image = asm16::Image(c);
    std::filesystem::create_directories(dir_ / "SUB");
    asm16::Plant(image, kData + 0x10, Bytes("c:\\sub\\..\\x.bin\0"));
    ASSERT_EQ(Run(image), 0);
    uint16_t info = 0;
    ASSERT_TRUE(board_->GetDeviceInformation(1, info));
    EXPECT_EQ(Data16(kData), info);
    EXPECT_EQ(Data16(kData + 2) & 1, 0);
    std::vector<uint8_t> name = board_->PeekPhys(Base() + kData + 0x40, 9);
    EXPECT_EQ(std::string(name.begin(), name.end()), Bytes("C:\\X.BIN\0"));
    EXPECT_EQ(Data16(kData + 4) * 16u, Base() - 0x100);
}

TEST_F(CpuRun, MemoryBlocksShrinkAndAllocate) {
    Code c;
    c.Prologue();
    c.Dos(0x6200).MovSreg(ES, BX);
    c.Mov(BX, 0x2000).Dos(0x4A00).StoreFlags(kData);
    c.Mov(BX, 0x0100).Dos(0x4800).StoreAx(kData + 2);
    c.Mov(BX, 0xFFFF).Dos(0x4800).StoreAx(kData + 4).StoreBx(kData + 6);
    c.Exit(0);
    ASSERT_EQ(Run(asm16::Image(c)), 0);
    uint16_t psp = static_cast<uint16_t>((Base() - 0x100) / 16);
    EXPECT_EQ(Data16(kData) & 1, 0);
    EXPECT_EQ(Data16(kData + 2), psp + 0x2000 + 1);
    EXPECT_EQ(Data16(kData + 4), 8);  // not enough memory
    EXPECT_EQ(Data16(kData + 6), 0xA000 - (psp + 0x2000 + 1 + 0x100) - 1);
}

}  // namespace

namespace {

// SMSW, which the program may run in any mode, answers from the board's
// [cpu] setting: PE shows under a memory manager.
TEST_F(CpuRun, SmswAnswersFromTheBoard) {
    for (bool v86 : {false, true}) {
        SCOPED_TRACE(v86 ? "virtual-8086 mode" : "real mode");
        vboard::Profile profile = vboard::DefaultProfile();
        profile.cpu.v86 = v86;
        UseProfile(profile);
        Code c;
        c.Prologue().Mov32(AX, 0xAAAA5555).Mov32(BX, 0xAAAA5555);
        c.Raw({0x0F, 0x01, 0xE0}).StoreEax(kData);            // smsw ax
        c.Raw({0x66, 0x0F, 0x01, 0xE3}).StoreEbx(kData + 4);  // smsw ebx
        c.Exit(0);
        ASSERT_EQ(Run(asm16::Image(c)), 0);
        const uint32_t msw = v86 ? 0x0011 : 0x0010;
        EXPECT_EQ(Data32(kData), 0xAAAA0000u | msw);
        EXPECT_EQ(Data32(kData + 4), msw);
    }
}

// What the memory manager stops: the descriptor load, a CR0 write, RDMSR
// and WRMSR.
TEST_F(CpuRun, PrivilegedInstructionsInVirtual8086ModeAreMachineFaults) {
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        const char* fault;
    };
    Code cr0, rdmsr, wrmsr;
    cr0.Prologue().Raw({0x0F, 0x20, 0xC0, 0x0F, 0x22, 0xC0}).Exit(0);  // mov eax, cr0; mov cr0, eax
    rdmsr.Prologue().Mov32(CX, 0xC001001F).Rdmsr().Exit(0);
    wrmsr.Prologue().Mov32(CX, 0xC001001F).Wrmsr().Exit(0);
    const Case cases[] = {
        {"the flat switch", FlatProgram(kFlatDescriptor, 0x17), "LGDT in virtual-8086 mode"},
        {"a CR0 write", asm16::Image(cr0), "a CR0 write in virtual-8086 mode"},
        {"RDMSR", asm16::Image(rdmsr), "RDMSR in virtual-8086 mode"},
        {"WRMSR", asm16::Image(wrmsr), "WRMSR in virtual-8086 mode"},
    };
    for (const Case& k : cases) {
        vboard::Profile profile = vboard::DefaultProfile();
        profile.cpu.v86 = true;
        UseProfile(profile);
        std::string fault = FaultOf(k.image);
        EXPECT_NE(fault.find(k.fault), std::string::npos) << k.what << ": " << fault;
        EXPECT_FALSE(board_->FlatMode());
        EXPECT_TRUE(board_->MsrLog().empty());
    }
}

// With a write-behind cache a file reaches the host folder at the disk
// reset (INT 21h 0Dh) only; until then the program reads what it wrote.
TEST_F(CpuRun, DiskResetWritesWhatTheCacheHolds) {
    vboard::Profile profile = vboard::DefaultProfile();
    profile.disk.cache = vboard::DiskCache::kWriteBehind;
    UseProfile(profile);
    Code c;
    c.Prologue();
    for (uint16_t name : {kData, static_cast<uint16_t>(kData + 0x10)}) {
        c.Mov(DX, name).Mov(CX, 0).Dos(0x3C00).Raw({0x89, 0xC3});  // create; mov bx, ax
        c.Mov(CX, 5).Mov(DX, kData + 0x20).Dos(0x4000).Dos(0x3E00);
        if (name == kData) c.Dos(0x0D00);
    }
    c.Mov(DX, kData + 0x10).Dos(0x3D00).Raw({0x89, 0xC3});  // open B.BIN again
    c.Mov(CX, 16).Mov(DX, kData + 0x40).Dos(0x3F00).StoreAx(kData + 0x80).Dos(0x3E00);
    c.Exit(0);
    std::vector<uint8_t> image = asm16::Image(c);
    asm16::Plant(image, kData, Bytes("C:\\A.BIN\0"));
    asm16::Plant(image, kData + 0x10, Bytes("C:\\B.BIN\0"));
    asm16::Plant(image, kData + 0x20, "hello");
    ASSERT_EQ(Run(image), 0);
    EXPECT_EQ(ReadText((dir_ / "A.BIN").string()), "hello");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "B.BIN")) << "written without a disk reset";
    EXPECT_EQ(Data16(kData + 0x80), 5);
    EXPECT_EQ(board_->PeekPhys(Base() + kData + 0x40, 5), (std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'}));
    // create, write, close, the one block the reset writes, reset; create,
    // write, close; close: the open for reading and the read change nothing.
    EXPECT_EQ(board_->OperationCount(), 9u);
}

// ---- the ways a real DOS fails -------------------------------------------------

constexpr uint16_t kHandler = 0x200;                              // the INT 24h handler's code
constexpr char kFileText[] = "0123456789ABCDEFGHIJKLMNOPQRSTUV";  // 32 bytes

// A handler that notes what DOS gives it (AX, DI, BP, SI, the call's AX on
// the stack) in the program's data, then answers with the byte at
// kData+0xA0. It runs with any DS: every access takes CS.
std::vector<uint8_t> NotingHandler() {
    Code h;
    h.Raw({0x2E, 0xA3}).Imm16(kData + 0x90);        // mov cs:[90h], ax
    h.Raw({0x2E, 0x89, 0x3E}).Imm16(kData + 0x92);  // mov cs:[92h], di
    h.Raw({0x2E, 0x89, 0x2E}).Imm16(kData + 0x94);  // mov cs:[94h], bp
    h.Raw({0x2E, 0x89, 0x36}).Imm16(kData + 0x96);  // mov cs:[96h], si
    h.Raw({0x89, 0xE5, 0x8B, 0x46, 0x06});          // mov bp, sp; mov ax, [bp+6]
    h.Raw({0x2E, 0xA3}).Imm16(kData + 0x98);        // mov cs:[98h], ax
    h.Raw({0x2E, 0xA0}).Imm16(kData + 0xA0);        // mov al, cs:[A0h]
    return h.Raw({0xCF}).bytes;                     // iret
}

// One read of 32 bytes of C:\A.BIN, or one write of them to a new C:\B.BIN,
// that meets the board's disk error at byte 20; the call's AX and flags
// are noted, and the program ends with 7.
std::vector<uint8_t> TransferProgram(bool write, bool installHandler, uint8_t answer) {
    Code c;
    c.Prologue();
    if (installHandler) c.Mov(DX, kHandler).Dos(0x2524);
    c.Mov(DX, kData);
    if (write) {
        c.Mov(CX, 0).Dos(0x3C00);
    } else {
        c.Dos(0x3D00);
    }
    c.Raw({0x89, 0xC3});  // mov bx, ax
    c.Mov(CX, 32).Mov(DX, kData + 0x40).Dos(write ? 0x4000 : 0x3F00).StoreAx(kData + 0x80).StoreFlags(kData + 0x82);
    c.Dos(0x3E00).Exit(7);
    std::vector<uint8_t> image = asm16::Image(c);
    asm16::Plant(image, kHandler, NotingHandler());
    asm16::Plant(image, kData, Bytes(write ? "C:\\B.BIN\0" : "C:\\A.BIN\0"));
    asm16::Plant(image, kData + 0x40, write ? std::string(kFileText) : std::string(32, '#'));
    asm16::Plant(image, kData + 0xA0, std::vector<uint8_t>{answer});
    return image;
}

// The program's handler decides, whatever the user would press; without one
// the user's key at DOS's own prompt does (its handler is the vector DOS
// leaves, and it shows the prompt). The call is undone until the answer:
// Retry makes it again, Ignore reports it done with nothing moved, Fail
// returns access denied, Abort ends the program with exit code 0.
TEST_F(CpuRun, DiskErrorsAreAnsweredThroughInt24) {
    struct Case {
        const char* answer;
        uint8_t al;
        int exitCode;
        uint16_t ax;  // of the transfer
        bool carry;
        std::string moved;  // what the buffer holds after a read, the file after a write
    };
    const std::string kUntouched(32, '#');
    const Case cases[] = {
        {"ignore", 0, 7, 32, false, ""},
        {"retry", 1, 7, 32, false, kFileText},
        {"abort", 2, 0, 0, false, ""},
        {"fail", 3, 7, 5, true, ""},
    };
    for (bool write : {false, true}) {
        for (bool programs : {true, false}) {
            for (const Case& k : cases) {
                SCOPED_TRACE(std::string(k.answer) + (write ? " write" : " read") +
                             (programs ? ", the program's handler" : ", DOS's prompt"));
                vboard::Profile profile = vboard::DefaultProfile();
                const vboard::CriticalAnswer key = static_cast<vboard::CriticalAnswer>(k.al);
                // The user would press another key than the program's handler answers.
                const vboard::CriticalAnswer other = key == vboard::CriticalAnswer::kFail
                                                         ? vboard::CriticalAnswer::kIgnore
                                                         : vboard::CriticalAnswer::kFail;
                profile.disk.criticalError =
                    vboard::CriticalErrorProfile{write ? "B.BIN" : "A.BIN", 20, write, programs ? other : key};
                UseProfile(profile);
                WriteText((dir_ / "A.BIN").string(), kFileText);
                testing::internal::CaptureStderr();
                const int code = Run(TransferProgram(write, programs, k.al));
                const std::string err = testing::internal::GetCapturedStderr();
                EXPECT_EQ(code, k.exitCode);
                ASSERT_EQ(board_->CriticalErrors().size(), 1u);
                EXPECT_EQ(board_->CriticalErrors()[0].answer, key);
                EXPECT_EQ(board_->CriticalErrors()[0].byProgram, programs);
                EXPECT_EQ(board_->ScreenText().find("Abort, Retry, Ignore, Fail?") != std::string::npos, !programs);
                // INT 24h is DOS's own again after the program.
                EXPECT_EQ(board_->PeekPhys32(0x24 * 4), 0x00700010u);
                if (k.al == 2) {
                    EXPECT_NE(err.find("DOS ended the program with exit status 0"), std::string::npos) << err;
                    continue;
                }
                EXPECT_EQ(Data16(kData + 0x80), k.ax);
                EXPECT_EQ((Data16(kData + 0x82) & 1) != 0, k.carry);
                std::string moved;
                if (write) {
                    moved = ReadText((dir_ / "B.BIN").string());
                    EXPECT_EQ(moved, k.al == 0 ? std::string(32, '\0') : k.moved);
                } else {
                    std::vector<uint8_t> buffer = board_->PeekPhys(Base() + kData + 0x40, 32);
                    moved.assign(buffer.begin(), buffer.end());
                    EXPECT_EQ(moved, k.al == 1 ? k.moved : kUntouched);
                }
                if (programs) {
                    // AH: Ignore, Retry and Fail allowed, the data area, a write; AL: C:.
                    EXPECT_EQ(Data16(kData + 0x90), write ? 0x3F02 : 0x3E02);
                    EXPECT_EQ(Data16(kData + 0x92), write ? 0x0A : 0x0B);  // write fault, read fault
                    EXPECT_EQ(Data16(kData + 0x94), 0x0070);               // BP:SI, a block device's header
                    EXPECT_EQ(Data16(kData + 0x96), 0x0020);
                    EXPECT_EQ(Data16(kData + 0x98), write ? 0x4000 : 0x3F00);  // the call's AX
                }
            }
        }
    }
}

// IOCTL 4409h: DX bit 12 for a network drive; a drive that is not mapped
// fails with invalid drive.
TEST_F(CpuRun, DriveAttributesTellANetworkDrive) {
    vboard::Profile profile = vboard::DefaultProfile();
    profile.disk.remoteDrives = {'D'};
    UseProfile(profile);
    board_->MapDrive('D', dir_.string());
    Code c;
    c.Prologue();
    for (uint8_t drive : {0, 3, 4, 5}) {
        const uint16_t at = static_cast<uint16_t>(kData + drive * 8);
        c.Mov(DX, 0xFFFF).Mov(BX, drive).Dos(0x4409).StoreAx(at + 2).StoreDx(at + 4).StoreFlags(at);
    }
    c.Exit(0);
    ASSERT_EQ(Run(asm16::Image(c)), 0);
    EXPECT_EQ(Data16(kData + 0) & 1, 0);  // the current drive, C:
    EXPECT_EQ(Data16(kData + 4) & 0x1000, 0);
    EXPECT_EQ(Data16(kData + 24) & 1, 0);  // C:
    EXPECT_EQ(Data16(kData + 28) & 0x1000, 0);
    EXPECT_EQ(Data16(kData + 32) & 1, 0);  // D:
    EXPECT_EQ(Data16(kData + 36) & 0x1000, 0x1000);
    EXPECT_EQ(Data16(kData + 40) & 1, 1);  // E:
    EXPECT_EQ(Data16(kData + 42), 0x0F);
}

// On a board whose timer work sets the limits back, a tick falls due every
// few thousand instructions and is taken once IF is set: a long burst of
// flat reads with interrupts enabled faults; masked from before its switch
// it does not, and the tick waiting behind it comes at the STI.
TEST_F(CpuRun, ATimerTickSetsTheLimitsBackUnlessInterruptsAreMasked) {
    for (bool masked : {false, true}) {
        SCOPED_TRACE(masked ? "masked" : "unmasked");
        vboard::Profile profile = vboard::DefaultProfile();
        profile.bios.timerResetsLimits = true;
        UseProfile(profile);
        const uint16_t gdt = kData, operand = kData + 0x20;
        Code c;
        c.Prologue().LinearOf(gdt).StoreEax(operand + 2);
        if (masked) c.Raw({0xFA});  // cli
        c.FlatSwitch(operand, !masked);
        c.Mov32(BX, 0xF8000).Mov(CX, 3 * 4096);
        const uint16_t loop = c.Here();
        c.FlatReadEbx().Raw({0xE2, static_cast<uint8_t>(loop - (c.Here() + 2))});  // loop
        c.StoreWordImm(kData + 0x40, 1);
        if (masked) c.Raw({0xFB, 0x90, 0x90});  // sti; nop; nop
        c.FlatReadEbx().Exit(0);
        std::vector<uint8_t> image = asm16::Image(c);
        asm16::Plant(image, gdt + 16, kFlatDescriptor);
        asm16::Plant(image, operand, std::vector<uint8_t>{0x17, 0x00});
        const std::string fault = FaultOf(image);
        EXPECT_EQ(fault,
                  "a flat read at 000F8000h after a timer tick taken with interrupts enabled set the FS limit back "
                  "to 64 KB, before a new switch");
        EXPECT_EQ(Data16(kData + 0x40), masked ? 1 : 0) << "the burst " << (masked ? "did not end" : "ended");
    }
}

// "> C:\LOG.TXT": handle 1 is the file, whose directory entry keeps the size
// of the last commit (a close of a duplicate of handle 1) until the program
// ends; a warm boot loses the rest, and a write-behind cache also what it
// holds until the disk reset.
TEST_F(CpuRun, ARedirectedOutputKeepsWhatWasCommitted) {
    struct Case {
        const char* name;
        bool writeBehind;
        std::vector<const char*> steps;  // after the write: "commit", "reset"
        bool warmBoot;
        const char* log;
    };
    const Case cases[] = {
        {"the program's end", false, {}, false, "hello"},
        {"a warm boot", false, {}, true, ""},
        {"a commit and a warm boot", false, {"commit"}, true, "hello"},
        {"a cache, its end", true, {}, false, ""},
        {"a cache, a commit, a reset and a warm boot", true, {"commit", "reset"}, true, "hello"},
        {"a cache, a reset, a commit and a warm boot", true, {"reset", "commit"}, true, ""},
        {"a cache, a commit and a warm boot", true, {"commit"}, true, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        vboard::Profile profile = vboard::DefaultProfile();
        if (k.writeBehind) profile.disk.cache = vboard::DiskCache::kWriteBehind;
        UseProfile(profile);
        board_->RedirectStdout("C:\\LOG.TXT");
        Code c;
        c.Prologue();
        c.Mov(BX, 1).Dos(0x4400).StoreDx(kData + 0x80);  // handle 1: a file on C:
        c.Mov(BX, 1).Mov(CX, 5).Mov(DX, kData).Dos(0x4000);
        for (const char* step : k.steps) {
            if (std::string(step) == "commit") {
                c.Mov(BX, 1).Dos(0x4500).Raw({0x89, 0xC3}).Dos(0x3E00);  // dup; mov bx, ax; close
            } else {
                c.Dos(0x0D00);
            }
        }
        if (k.warmBoot) {
            c.FarJump(0xFFFF, 0x0000);
        } else {
            c.Exit(0);
        }
        std::vector<uint8_t> image = asm16::Image(c);
        asm16::Plant(image, kData, "hello");
        if (k.warmBoot) {
            EXPECT_THROW(Run(image), WarmBootReached);
        } else {
            EXPECT_EQ(Run(image), 0);
        }
        EXPECT_EQ(Data16(kData + 0x80) & 0x80, 0) << "handle 1 is no file";
        EXPECT_EQ(Data16(kData + 0x80) & 0x3F, 2);
        EXPECT_EQ(out_, "") << "the output went to the console";
        // Without the reset a cache keeps even the new file's entry.
        EXPECT_EQ(ReadText((dir_ / "LOG.TXT").string()), k.log);
    }
}

}  // namespace
