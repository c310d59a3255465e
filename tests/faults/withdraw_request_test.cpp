// Withdrawing an earlier run's flash request before DOSROM is rewritten: on
// a board with or without such a request, with handlers that answer, refuse
// or stay silent. It asks first; it goes on only when none is stored or the
// one stored is deleted.
#include <gtest/gtest.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "app/flash_request.h"
#include "firmware/smi_variable_service.h"
#include "hw/hardware_io.h"
#include "tests/support/request_variable.h"
#include "tests/support/utility_records.h"  // kRequestGuid
#include "vboard/board.h"
#include "vboard/nvram.h"
#include "vboard/profile.h"

namespace {

enum class Handler { kAnswers, kSilent, kNoAcpi };

struct WithdrawCase {
    const char* name;
    Handler handler;
    std::vector<uint8_t> statuses;  // scripted answers of the first calls
    bool stored;                    // a request is stored before
    SmiStatus result;               // WithdrawFlashRequest's
    bool withdrawn;                 // no request is left (NoRequestLeft)
    bool storedAfter;
    std::vector<uint16_t> commands;  // of the SMIs triggered, in order
};

class Withdraw : public testing::TestWithParam<WithdrawCase> {
protected:
    void SetUp() override {
        const WithdrawCase& c = GetParam();
        vboard::Profile profile = vboard::DefaultProfile();
        if (c.handler == Handler::kNoAcpi) profile.acpi.reset();
        if (c.handler == Handler::kSilent) profile.smi->handler = false;
        profile.smi->statuses = c.statuses;
        board = std::make_unique<vboard::Board>(profile);
        if (c.stored) {
            board->Nvram().Set(RequestVariable({0x02, 0x00, 0x00, 0x21, 0x18, 0x00, 0x00, 0x00, 0x00}));
        }
        active = std::make_unique<vboard::ActiveBoard>(*board);
        io = std::make_unique<HardwareIo>();
        service = std::make_unique<SmiVariableService>(*io);
    }
    void TearDown() override {
        service.reset();
        io.reset();
        active.reset();
        board.reset();
    }

    std::unique_ptr<vboard::Board> board;
    std::unique_ptr<vboard::ActiveBoard> active;
    std::unique_ptr<HardwareIo> io;
    std::unique_ptr<SmiVariableService> service;
};

TEST_P(Withdraw, AsksThenDeletesOnlyAStoredRequest) {
    const WithdrawCase& c = GetParam();
    SmiResult result = WithdrawFlashRequest(*service);
    EXPECT_EQ(result.status, c.result);
    EXPECT_EQ(NoRequestLeft(result), c.withdrawn);
    EXPECT_EQ(FindRequest(board->Nvram()) != nullptr, c.storedAfter);
    std::vector<uint16_t> commands;
    for (const vboard::SmiExchange& x : board->SmiLog()) {
        commands.push_back(x.regs.ax);
        // The get has a zero-size buffer, the delete no data. (A silent
        // board reads no block.)
        if (x.block.size() != kSmiBlockSize) continue;
        for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(x.block[kSmiBlockDataSizeOffset + i], 0);
    }
    EXPECT_EQ(commands, c.commands);
}

constexpr uint16_t kGet = kSmiGetVariable;
constexpr uint16_t kSet = kSmiSetVariable;

const WithdrawCase kWithdrawCases[] = {
    {"NothingStoredNothingDeleted", Handler::kAnswers, {}, false, SmiStatus::kAbsent, true, false, {kGet}},
    // The handler answers a zero-size buffer with 05h.
    {"DeletesAStoredRequest", Handler::kAnswers, {}, true, SmiStatus::kDone, true, false, {kGet, kSet}},
    {"GetAnsweringSuccessDeletes", Handler::kAnswers, {0x00}, true, SmiStatus::kDone, true, false, {kGet, kSet}},
    {"NotFoundNothingDeleted", Handler::kAnswers, {0x0E}, false, SmiStatus::kAbsent, true, false, {kGet}},
    {"BusyDeleteRetriedOnce", Handler::kAnswers, {0x05, 0x87}, true, SmiStatus::kDone, true, false, {kGet, kSet, kSet}},
    {"BusyDeleteTwiceKeepsItAndSaysSo",
     Handler::kAnswers,
     {0x05, 0x87, 0x87},
     true,
     SmiStatus::kBusy,
     false,
     true,
     {kGet, kSet, kSet}},
    {"RefusedDeleteKeepsItAndSaysSo",
     Handler::kAnswers,
     {0x05, 0x09},
     true,
     SmiStatus::kRefused,
     false,
     true,
     {kGet, kSet}},
    // 87h on the get is retried once, as the set retries it.
    {"BusyGetThenNotFound", Handler::kAnswers, {0x87, 0x0E}, false, SmiStatus::kAbsent, true, false, {kGet, kGet}},
    {"BusyGetThenStoredDeletes", Handler::kAnswers, {0x87}, true, SmiStatus::kDone, true, false, {kGet, kGet, kSet}},
    // Any other answer says nothing sure: deleted, and the delete must
    // answer 00h or 0Eh.
    {"BusyGetTwiceDeletes", Handler::kAnswers, {0x87, 0x87}, true, SmiStatus::kDone, true, false, {kGet, kGet, kSet}},
    {"UndefinedGetStatusDeletes", Handler::kAnswers, {0x09}, true, SmiStatus::kDone, true, false, {kGet, kSet}},
    {"UndefinedGetStatusNothingToDelete",
     Handler::kAnswers,
     {0x09},
     false,
     SmiStatus::kAbsent,
     true,
     false,
     {kGet, kSet}},
    {"UndefinedGetStatusDeleteRefused",
     Handler::kAnswers,
     {0x09, 0x09},
     true,
     SmiStatus::kRefused,
     false,
     true,
     {kGet, kSet}},
    // Nothing answers: no request can go, nor be stored; it says so at once.
    {"SilentHandlerRefuses", Handler::kSilent, {}, false, SmiStatus::kNoAnswer, false, false, {kGet}},
    {"SilentHandlerKeepsWhatIsStored", Handler::kSilent, {}, true, SmiStatus::kNoAnswer, false, true, {kGet}},
    {"NoCommandPortNoSmi", Handler::kNoAcpi, {}, false, SmiStatus::kNoCommandPort, true, false, {}},
};

INSTANTIATE_TEST_SUITE_P(Handlers, Withdraw, testing::ValuesIn(kWithdrawCases),
                         [](const testing::TestParamInfo<WithdrawCase>& info) { return std::string(info.param.name); });

}  // namespace
