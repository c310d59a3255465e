// The emulated processor's parts on their own: the MZ loader, DOS memory
// blocks and the hooked-instruction finder.
#include <gtest/gtest.h>

#include "tests/cpu/asm16.h"
#include "tests/support/bytes.h"  // PutLe16At, Le16At
#include "vboard/cpu/dos_arena.h"
#include "vboard/cpu/instruction_sites.h"
#include "vboard/cpu/mz_image.h"

namespace {

using vboard::cpu::ApplyRelocations;
using vboard::cpu::DecodedSite;
using vboard::cpu::DecodeSite;
using vboard::cpu::DosArena;
using vboard::cpu::FindInstructionSites;
using vboard::cpu::MzImage;
using vboard::cpu::ParseMzImage;
using vboard::cpu::SiteKind;

TEST(MzImage, LoadImageEndsAtThePageCountNotAtTheFileEnd) {
    std::vector<uint8_t> image(1000);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> appended(5000, 0xEE);  // a packed file's block, image and trailer
    MzImage mz;
    std::string error;
    ASSERT_TRUE(ParseMzImage(asm16::MakeMz(image, appended), mz, error)) << error;
    EXPECT_EQ(mz.image, image);
    EXPECT_EQ(mz.ImageParagraphs(), (1000u + 15) / 16);
    EXPECT_EQ(mz.sp, 0xFFFE);
    EXPECT_EQ(mz.minExtraParagraphs, 0x1000);
    EXPECT_EQ(mz.maxExtraParagraphs, 0xFFFF);
}

TEST(MzImage, AFullLastPageIsCountedWhole) {
    std::vector<uint8_t> file = asm16::MakeMz(std::vector<uint8_t>(1024 - 32, 0x11), std::vector<uint8_t>(100, 0x22));
    ASSERT_EQ(Le16At(&file[2]), 0);  // 1024 bytes: two full pages
    MzImage mz;
    std::string error;
    ASSERT_TRUE(ParseMzImage(file, mz, error)) << error;
    EXPECT_EQ(mz.image.size(), 1024u - 32);
    EXPECT_EQ(mz.image.back(), 0x11);
}

TEST(MzImage, RelocationsAddTheLoadSegment) {
    std::vector<uint8_t> image(64, 0);
    image[0x12] = 0x34;  // word 1234h at 0001:0002
    image[0x13] = 0x12;
    std::vector<uint8_t> file = asm16::MakeMz(image);
    PutLe16At(file, 0x06, 1);
    PutLe16At(file, 0x18, 0x1C);
    PutLe16At(file, 0x1C, 0x0002);
    PutLe16At(file, 0x1E, 0x0001);
    MzImage mz;
    std::string error;
    ASSERT_TRUE(ParseMzImage(file, mz, error)) << error;
    ASSERT_EQ(mz.relocations.size(), 1u);
    std::vector<uint8_t> loaded = mz.image;
    ApplyRelocations(mz, 0x0900, loaded);
    EXPECT_EQ(Le16At(&loaded[0x12]), 0x1234 + 0x0900);
}

TEST(MzImage, RefusesWhatDosWouldRefuse) {
    struct Case {
        const char* what;
        void (*edit)(std::vector<uint8_t>&);
        const char* error;
    };
    const Case cases[] = {
        {"no signature", [](std::vector<uint8_t>& f) { f[0] = 'X'; }, "not an MZ executable"},
        {"too short", [](std::vector<uint8_t>& f) { f.resize(20); }, "too short"},
        {"pages past the end", [](std::vector<uint8_t>& f) { PutLe16At(f, 0x04, 40); }, "ends inside its load image"},
        {"no pages", [](std::vector<uint8_t>& f) { PutLe16At(f, 0x04, 0); }, "bad page count"},
        {"header past the image", [](std::vector<uint8_t>& f) { PutLe16At(f, 0x08, 0x100); }, "header is larger"},
        {"relocation table outside the header",
         [](std::vector<uint8_t>& f) {
             PutLe16At(f, 0x06, 4);
             PutLe16At(f, 0x18, 0x1C);
         },
         "relocation table"},
        {"relocation outside the image",
         [](std::vector<uint8_t>& f) {
             PutLe16At(f, 0x06, 1);
             PutLe16At(f, 0x18, 0x1C);
             PutLe16At(f, 0x1C, 0xFFF0);
             PutLe16At(f, 0x1E, 0x0100);
         },
         "relocation points outside"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> file = asm16::MakeMz(std::vector<uint8_t>(600, 0x90));
        c.edit(file);
        MzImage mz;
        std::string error;
        EXPECT_FALSE(ParseMzImage(file, mz, error)) << c.what;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.what << ": " << error;
    }
}

TEST(DosArena, BlocksFollowEachOtherWithAHeaderParagraphBetween) {
    DosArena arena(0x0800, 0xA000);
    uint16_t env = 0, psp = 0, largest = 0;
    ASSERT_TRUE(arena.Allocate(4, env, largest));
    EXPECT_EQ(env, 0x0801);
    ASSERT_TRUE(arena.Allocate(arena.Largest(), psp, largest));  // a program takes all that is left
    EXPECT_EQ(psp, 0x0806);
    EXPECT_EQ(arena.BlockEnd(psp), 0xA000);
    uint16_t more = 0;
    EXPECT_FALSE(arena.Allocate(1, more, largest));
    EXPECT_EQ(largest, 0);

    // The program gives memory back, and a new block follows it.
    bool known = false;
    ASSERT_TRUE(arena.Resize(psp, 0x1000, known, largest));
    ASSERT_TRUE(arena.Allocate(0x10, more, largest));
    EXPECT_EQ(more, psp + 0x1000 + 1);
    // It cannot grow over the new block: the most it can have is up to its header.
    EXPECT_FALSE(arena.Resize(psp, 0x2000, known, largest));
    EXPECT_TRUE(known);
    EXPECT_EQ(largest, 0x1000);
    EXPECT_FALSE(arena.Resize(0x1234, 1, known, largest));
    EXPECT_FALSE(known);
    EXPECT_TRUE(arena.Free(more));
    EXPECT_FALSE(arena.Free(more));
    EXPECT_TRUE(arena.Resize(psp, 0x2000, known, largest));
}

TEST(InstructionSites, FindsEachKindAndDecodesWithPrefixes) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool site;
        SiteKind kind;
        uint32_t length;
    };
    const Case cases[] = {
        {{0x0F, 0x32}, true, SiteKind::kRdmsr, 2},
        {{0x0F, 0x30}, true, SiteKind::kWrmsr, 2},
        {{0x66, 0x0F, 0x32}, true, SiteKind::kRdmsr, 3},
        {{0x0F, 0x22, 0xC0}, true, SiteKind::kMovToCr0, 3},                    // mov cr0, eax
        {{0x0F, 0x22, 0x03}, true, SiteKind::kMovToCr0, 3},                    // the mod field does not matter
        {{0x0F, 0x22, 0xD8}, false, SiteKind::kMovToCr0, 0},                   // mov cr3, eax
        {{0x8E, 0xE0}, true, SiteKind::kMovToFs, 2},                           // mov fs, ax
        {{0x8E, 0xE3}, true, SiteKind::kMovToFs, 2},                           // mov fs, bx
        {{0x8E, 0xD8}, false, SiteKind::kMovToFs, 0},                          // mov ds, ax
        {{0x8E, 0x26, 0x00, 0x01}, false, SiteKind::kMovToFs, 0},              // mov fs, [100h]: seen at the CR0 clear
        {{0x0F, 0xA2}, false, SiteKind::kRdmsr, 0},                            // cpuid has a hook of its own
        {{0x64, 0x67, 0x66, 0x8B, 0x00}, true, SiteKind::kFsAccess, 5},        // mov eax, fs:[eax]
        {{0x67, 0x64, 0x88, 0x44, 0x24, 0x08}, true, SiteKind::kFsAccess, 6},  // mov fs:[esp+8], al
        {{0x64, 0x67, 0xC7, 0x05, 1, 2, 3, 4, 5, 6}, true, SiteKind::kFsAccess, 8},  // mov fs:[disp32], imm: the
                                                                                     // length stops at the operand
        {{0x64, 0x67, 0xF3, 0xA4}, true, SiteKind::kFsAccess, 4},                    // rep movsb es:[edi], fs:[esi]
        {{0x64, 0x8B, 0x07}, false, SiteKind::kFsAccess, 0},                         // 16-bit offset: inside the limit
        {{0x65, 0x67, 0x8B, 0x00}, false, SiteKind::kFsAccess, 0},                   // GS
        {{0x64, 0x67, 0x8B, 0xC0}, false, SiteKind::kFsAccess, 0},                   // a register operand
    };
    for (const Case& c : cases) {
        DecodedSite site;
        bool found = DecodeSite(c.bytes.data(), c.bytes.size(), site);
        EXPECT_EQ(found, c.site) << testing::PrintToString(c.bytes);
        if (!found || !c.site) continue;
        EXPECT_EQ(site.kind, c.kind);
        EXPECT_EQ(site.length, c.length);
        EXPECT_FALSE(FindInstructionSites(c.bytes.data(), c.bytes.size()).empty());
    }
}

TEST(InstructionSites, ScanReportsOffsetsOfTheOpcode) {
    const std::vector<uint8_t> code = {0x90, 0x66, 0x0F, 0x32, 0x90, 0x8E, 0xE0, 0x0F, 0x30};
    auto sites = FindInstructionSites(code.data(), code.size());
    ASSERT_EQ(sites.size(), 3u);
    EXPECT_EQ(sites[0].offset, 2u);
    EXPECT_EQ(sites[0].kind, SiteKind::kRdmsr);
    EXPECT_EQ(sites[1].offset, 5u);
    EXPECT_EQ(sites[1].kind, SiteKind::kMovToFs);
    EXPECT_EQ(sites[2].offset, 7u);
    EXPECT_EQ(sites[2].kind, SiteKind::kWrmsr);
}

}  // namespace
