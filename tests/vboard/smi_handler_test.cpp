// The firmware's SMI variable handler as the board answers it.
#include <gtest/gtest.h>

#include <string.h>

#include "tests/support/bytes.h"            // little-endian fields
#include "tests/support/utility_records.h"  // kRequestGuid
#include "vboard/board.h"

namespace vboard {
namespace {

const Guid kGuid = kRequestGuid;

// One variable call laid out in host memory the way the system lays it out,
// each piece handed to the board through PhysicalAddressOf.
struct Call {
    uint8_t block[40] = {};
    uint16_t name[16] = {};
    uint8_t data[64] = {};
    SmiRegisters regs{};

    Call(Board& board, uint8_t function, const char* text, uint32_t size, uint32_t attributes = 7) {
        for (size_t i = 0; text[i] != '\0'; ++i) name[i] = static_cast<uint8_t>(text[i]);
        memcpy(block, kGuid.data(), 16);
        PutLe32At(block, 16, board.PhysicalAddressOf(name, sizeof name));
        PutLe32At(block, 20, attributes);
        PutLe32At(block, 24, size);
        PutLe32At(block, 28, board.PhysicalAddressOf(data, sizeof data));
        uint16_t command = static_cast<uint16_t>((function << 8) | 0xEF);
        PutLe32At(block, 32, command);
        uint32_t address = board.PhysicalAddressOf(block, sizeof block);
        PutLe32At(block, 36, address);
        regs = SmiRegisters{address, address + 32, command, 0xB2};
    }

    uint8_t Status() const { return block[33]; }
    uint32_t Size() const { return Le32At(block + 24); }
};

Board BoardWith(const std::string& smi) {
    Profile p = DefaultProfile();
    std::string text = std::string(DefaultProfileText());
    size_t at = text.find("[smi]");
    size_t end = text.find("[pci]");
    text.replace(at, end - at, smi + "\n");
    std::string error;
    EXPECT_TRUE(LoadProfile(text, "", p, error)) << error;
    return Board(p);
}

TEST(SmiHandler, SetThenGetThroughPhysicalAddresses) {
    Board board;
    Call set(board, 0x03, "QelZQUtility", 5);
    memcpy(set.data, "\x02\x00\x00\x21\x18", 5);
    board.TriggerSmi(set.regs);
    EXPECT_EQ(set.Status(), 0);
    EXPECT_EQ(Le32At(set.block + 32), 0x000000EFu);  // status 0 in bits 8-15, the rest as it was
    const NvramVariable* v = board.Nvram().Find("QelZQUtility", kGuid);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->attributes, 7u);
    EXPECT_EQ(v->data, (std::vector<uint8_t>{0x02, 0x00, 0x00, 0x21, 0x18}));
    ASSERT_EQ(board.SmiLog().size(), 1u);
    const SmiExchange& ex = board.SmiLog()[0];
    EXPECT_TRUE(ex.served);
    EXPECT_TRUE(ex.answered);
    EXPECT_EQ(ex.name, "QelZQUtility");
    EXPECT_EQ(ex.block.size(), 40u);
    EXPECT_EQ(ex.regs.ax, 0x03EF);
    EXPECT_EQ(board.MappedWindowCount(), 0u);  // dropped once the SMI is done

    Call get(board, 0x01, "QelZQUtility", 64, 0);
    board.TriggerSmi(get.regs);
    EXPECT_EQ(get.Status(), 0);
    EXPECT_EQ(get.Size(), 5u);
    EXPECT_EQ(Le32At(get.block + 20), 7u);
    EXPECT_EQ(memcmp(get.data, "\x02\x00\x00\x21\x18", 5), 0);
}

TEST(SmiHandler, GetAnswersItsOwnStatusesForSmallBuffersAndMissingVariables) {
    Board board;
    NvramVariable v;
    v.name = u"Big";
    v.guid = kGuid;
    v.attributes = 3;
    v.data.assign(20, 0xAB);
    board.Nvram().Set(v);

    Call small(board, 0x01, "Big", 8);
    board.TriggerSmi(small.regs);
    EXPECT_EQ(small.Status(), kSmiBufferTooSmall);
    EXPECT_EQ(small.Size(), 20u);  // the size it needs
    EXPECT_EQ(small.data[0], 0);   // nothing copied

    Call missing(board, 0x01, "Absent", 8);
    board.TriggerSmi(missing.regs);
    EXPECT_EQ(missing.Status(), kSmiNotFound);

    Call other(board, 0x05, "Big", 8);
    board.TriggerSmi(other.regs);
    EXPECT_EQ(other.Status(), kSmiUnsupported);
}

// Each fault leaves the block exactly as it was: nothing was served.
struct RefusedCase {
    const char* name;
    void (*spoil)(Call& call);
    const char* reason;
};

const RefusedCase kRefusedCases[] = {
    {"EsiNotBlockPlus32", [](Call& c) { c.regs.esi = c.regs.ebx + 36; }, "ESI is not EBX + 32"},
    {"AddressFieldWrong", [](Call& c) { PutLe32At(c.block, 36, c.regs.ebx + 16); }, "block address field"},
    {"EbxElsewhere",
     [](Call& c) {
         c.regs.ebx += 16;  // a block at a wrong address: what lies there is no block
         c.regs.esi += 16;
     },
     "block address field"},
    {"WrongPort", [](Call& c) { c.regs.dx = 0xB3; }, "no handler at port 00B3h"},
    {"WrongTrigger", [](Call& c) { c.regs.ax = 0x03EE; }, "AL is not EFh"},
};

class RefusedBlock : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedBlock, IsNotServedAndStaysUntouched) {
    Board board;
    Call call(board, 0x03, "QelZQUtility", 4);
    GetParam().spoil(call);
    uint8_t before[40];
    memcpy(before, call.block, 40);
    board.TriggerSmi(call.regs);
    EXPECT_EQ(memcmp(before, call.block, 40), 0);
    EXPECT_TRUE(board.Nvram().Variables().empty());
    ASSERT_EQ(board.SmiLog().size(), 1u);
    EXPECT_FALSE(board.SmiLog()[0].served);
    EXPECT_FALSE(board.SmiLog()[0].answered);
    EXPECT_NE(board.SmiLog()[0].reason.find(GetParam().reason), std::string::npos) << board.SmiLog()[0].reason;
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedBlock, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

TEST(SmiHandler, CommandDwordMustMatchAxWithZeroUpperHalf) {
    Board board;
    Call call(board, 0x03, "QelZQUtility", 4);
    PutLe32At(call.block, 32, 0x000103EF);
    board.TriggerSmi(call.regs);
    EXPECT_EQ(call.Status(), kSmiInvalidParameter);
    EXPECT_TRUE(board.Nvram().Variables().empty());
}

TEST(SmiHandler, UnterminatedNameIsRefusedWithInvalidParameter) {
    Board board;
    Call call(board, 0x03, "", 4);
    board.TriggerSmi(call.regs);  // an empty name
    EXPECT_EQ(call.Status(), kSmiInvalidParameter);
}

TEST(SmiHandler, ScriptedStatusesAnswerFirstThenSuccess) {
    Board board = BoardWith("[smi]\nhandler = true\nstatuses = [0x87, 0x10]");
    const uint8_t expected[] = {0x87, 0x10, 0x00};
    for (uint8_t status : expected) {
        Call call(board, 0x03, "QelZQUtility", 4);
        board.TriggerSmi(call.regs);
        EXPECT_EQ(call.Status(), status);
        EXPECT_EQ(board.Nvram().Variables().size(), status == 0 ? 1u : 0u);
    }
    EXPECT_EQ(board.SmiLog()[0].reason, "scripted status");
    EXPECT_FALSE(board.SmiLog()[0].served);
    EXPECT_TRUE(board.SmiLog()[2].served);
}

TEST(SmiHandler, NoHandlerLeavesTheFunctionNumberInTheStatusByte) {
    Board board = BoardWith("[smi]\nhandler = false");
    Call call(board, 0x03, "QelZQUtility", 4);
    board.TriggerSmi(call.regs);
    EXPECT_EQ(call.Status(), 0x03);  // the command word as written
    EXPECT_FALSE(board.SmiLog()[0].answered);
    EXPECT_TRUE(board.Nvram().Variables().empty());
}

TEST(SmiHandler, HandlerListensOnItsOwnPort) {
    Board board = BoardWith("[smi]\nport = 0xB0");
    EXPECT_EQ(board.SmiPort(), 0xB0);
    Call call(board, 0x03, "V", 1);
    board.TriggerSmi(call.regs);  // at B2h: nobody
    EXPECT_FALSE(board.SmiLog()[0].answered);
    Call again(board, 0x03, "V", 1);
    again.regs.dx = 0xB0;
    board.TriggerSmi(again.regs);
    EXPECT_EQ(again.Status(), 0);
}

TEST(SmiHandler, SetWithNoDataDeletes) {
    Board board;
    Call set(board, 0x03, "V", 2);
    board.TriggerSmi(set.regs);
    ASSERT_EQ(board.Nvram().Variables().size(), 1u);
    Call erase(board, 0x03, "V", 0);
    board.TriggerSmi(erase.regs);
    EXPECT_EQ(erase.Status(), 0);
    EXPECT_TRUE(board.Nvram().Variables().empty());
    Call again(board, 0x03, "V", 0);
    board.TriggerSmi(again.regs);
    EXPECT_EQ(again.Status(), kSmiNotFound);
}

}  // namespace
}  // namespace vboard
