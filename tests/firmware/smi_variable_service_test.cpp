// SmiVariableService: the command port from the FACP table, the parameter
// block and registers as the board's handler sees them, the status rule and
// the single retry of a set.
#include "firmware/smi_variable_service.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "failing_new.h"
#include "firmware_board.h"
#include "tests/support/bytes.h"  // Le16At, Le32At
#include "tests/support/request_variable.h"
#include "tests/support/utility_records.h"  // kRequestGuid

namespace {

const uint8_t* const kGuid = kRequestGuid.data();
const char* const kName = kRequestName;

// A board with the firmware's ACPI tables and SMI handler at B2h.
std::string BoardText(const std::string& smiExtra) {
    return "[ram]\nmegabytes = 16\n"
           "[acpi]\nrsdp_address = 0xF6A00\nrsdp_revision = 0\nsmi_command_port = 0xB2\n"
           "[smi]\nhandler = true\nport = 0xB2\n" +
           smiExtra;
}

class SmiVariableServiceTest : public FirmwareBoardTest {
protected:
    void SetUp() override { UseProfileText(BoardText("")); }

    std::unique_ptr<SmiVariableService> Service() {
        return std::unique_ptr<SmiVariableService>(new (std::nothrow) SmiVariableService(io()));
    }
    const std::vector<vboard::SmiExchange>& Log() { return board().SmiLog(); }

    bool Set(SmiVariableService& s, uint32_t attributes = 7) {
        uint32_t size = sizeof data;
        return s.SetVariable(kName, kGuid, &attributes, &size, data);
    }
    void StoreVariable(const std::vector<uint8_t>& bytes, uint32_t attributes) {
        board().Nvram().Set(RequestVariable(bytes, attributes));
    }

    uint8_t data[10] = {0x02, 0x00, 0x00, 0x21, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00};
};

TEST_F(SmiVariableServiceTest, PortComesFromTheBoardsFacpTable) {
    auto s = Service();
    ASSERT_TRUE(s);
    EXPECT_EQ(0xB2, s->smiCommandPort);
}

TEST_F(SmiVariableServiceTest, SetStoresTheVariableWithOneSmi) {
    auto s = Service();
    ASSERT_TRUE(Set(*s));
    ASSERT_EQ(1u, Log().size());
    const vboard::NvramVariable* v = board().Nvram().Find(std::string(kName), kRequestGuid);
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(7u, v->attributes);
    EXPECT_EQ(std::vector<uint8_t>(data, data + sizeof data), v->data);
}

TEST_F(SmiVariableServiceTest, BlockAndRegistersAreWhatTheHandlerExpects) {
    auto s = Service();
    ASSERT_TRUE(Set(*s));
    ASSERT_EQ(1u, Log().size());
    const vboard::SmiExchange& x = Log()[0];
    ASSERT_EQ(40u, x.block.size());
    const uint8_t* b = x.block.data();
    EXPECT_EQ(0, memcmp(b, kGuid, 16));
    EXPECT_EQ(7u, Le32At(b + 20));
    EXPECT_EQ(10u, Le32At(b + 24));
    EXPECT_EQ(0x000003EFu, Le32At(b + 32));  // as read: before the handler's answer
    EXPECT_EQ(x.regs.ebx, Le32At(b + 36));
    EXPECT_EQ(x.regs.ebx + 32, x.regs.esi);
    EXPECT_EQ(0x03EF, x.regs.ax);
    EXPECT_EQ(0xB2, x.regs.dx);
    EXPECT_NE(0u, Le32At(b + 16));
    EXPECT_NE(0u, Le32At(b + 28));
    EXPECT_EQ(kName, x.name);
    EXPECT_TRUE(x.served);
    EXPECT_EQ(std::vector<uint8_t>(data, data + sizeof data), x.data);
}

struct RetryCase {
    const char* what;
    const char* statuses;  // the board's scripted answers
    bool handler;
    size_t smis;
    SmiStatus status;
    uint8_t code;  // the status byte of the last call
};

// Get and set alike; the get finds the variable stored.
class RetryTest : public SmiVariableServiceTest,
                  public ::testing::WithParamInterface<std::tuple<RetryCase, uint16_t>> {};

TEST_P(RetryTest, OnlyStatus87hIsRetriedAndOnlyOnce) {
    const RetryCase& c = std::get<0>(GetParam());
    const uint16_t command = std::get<1>(GetParam());
    std::string smi = std::string("statuses = ") + c.statuses + "\n";
    std::string text = BoardText(smi);
    if (!c.handler) {
        text.replace(text.find("handler = true"), 14, "handler = false");
    }
    UseProfileText(text);
    if (command == kSmiGetVariable) {
        StoreVariable({1, 2, 3}, 7);
    }
    auto s = Service();
    ASSERT_TRUE(s);
    SmiVariableCall call = {kName, kGuid, 7, sizeof data, data};
    SmiResult result = command == kSmiGetVariable ? s->Get(call) : s->Set(call);
    EXPECT_EQ(c.status, result.status);
    // Nothing answers: the function number stays as the status.
    EXPECT_EQ(c.status == SmiStatus::kNoAnswer ? command >> 8 : c.code, result.code);
    ASSERT_EQ(c.smis, Log().size());
    for (const vboard::SmiExchange& x : Log()) {
        EXPECT_EQ(command, x.regs.ax);
        EXPECT_EQ(0xB2, x.regs.dx);
        if (!x.block.empty()) {
            EXPECT_EQ(command, Le32At(x.block.data() + 32));
        }
    }
    bool done = c.status == SmiStatus::kDone;
    EXPECT_EQ(command == kSmiGetVariable || done, board().Nvram().Find(std::string(kName), kRequestGuid) != nullptr);
    EXPECT_EQ(command == kSmiGetVariable && done ? 3u : sizeof data, call.dataSize);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, RetryTest,
    ::testing::Combine(
        ::testing::Values(RetryCase{"success", "[]", true, 1, SmiStatus::kDone, 0},
                          RetryCase{"retry_then_success", "[0x87]", true, 2, SmiStatus::kDone, 0},
                          RetryCase{"retry_twice", "[0x87, 0x87]", true, 2, SmiStatus::kBusy, 0x87},
                          RetryCase{"retry_then_other_failure", "[0x87, 0x09]", true, 2, SmiStatus::kRefused, 0x09},
                          RetryCase{"not_found_is_not_retried", "[0x0E]", true, 1, SmiStatus::kAbsent, 0x0E},
                          RetryCase{"other_failure_is_not_retried", "[0x05]", true, 1, SmiStatus::kRefused, 0x05},
                          RetryCase{"no_handler", "[]", false, 1, SmiStatus::kNoAnswer, 0}),
        ::testing::Values(kSmiGetVariable, kSmiSetVariable)),
    [](const ::testing::TestParamInfo<std::tuple<RetryCase, uint16_t>>& info) {
        return std::string(std::get<0>(info.param).what) +
               (std::get<1>(info.param) == kSmiGetVariable ? "_get" : "_set");
    });

// The pointer forms answer true exactly when the call is done.
TEST_F(SmiVariableServiceTest, PointerFormsAreTrueOnlyWhenDone) {
    for (const char* statuses : {"[]", "[0x87]", "[0x87, 0x87]", "[0x09]"}) {
        SCOPED_TRACE(statuses);
        UseProfileText(BoardText(std::string("statuses = ") + statuses + "\n"));
        auto s = Service();
        SmiVariableCall call = {kName, kGuid, 7, sizeof data, data};
        bool done = s->Set(call).status == SmiStatus::kDone;
        UseProfileText(BoardText(std::string("statuses = ") + statuses + "\n"));
        s = Service();
        EXPECT_EQ(done, Set(*s));
    }
}

TEST_F(SmiVariableServiceTest, StatusWordOfAFailedCallHoldsOnlyTheStatusByte) {
    UseProfileText(BoardText("statuses = [0x87]\n"));
    auto s = Service();
    uint32_t attributes = 7, size = sizeof data;
    uint16_t status = 0;
    EXPECT_FALSE(s->CallVariableSmi(kSmiSetVariable, kName, kGuid, &attributes, &size, data, status));
    EXPECT_EQ(0x8700, status);
    EXPECT_EQ(1u, Log().size());
}

TEST_F(SmiVariableServiceTest, GetTellsAbsentFromStored) {
    auto s = Service();
    SmiVariableCall call = {kName, kGuid, 0, 0, data};
    SmiResult result = s->Get(call);
    EXPECT_EQ(SmiStatus::kAbsent, result.status);  // no such variable
    EXPECT_EQ(0x0E, result.code);
    StoreVariable({1, 2, 3}, 7);
    result = s->Get(call);
    EXPECT_EQ(SmiStatus::kRefused, result.status);  // a zero-size buffer is too small
    EXPECT_EQ(kSmiStatusBufferTooSmall, result.code);
    EXPECT_EQ(0u, call.dataSize);
    call.dataSize = sizeof data;
    result = s->Get(call);
    EXPECT_EQ(SmiStatus::kDone, result.status);
    EXPECT_EQ(0, result.code);
    EXPECT_EQ(3u, call.dataSize);
    EXPECT_EQ(7u, call.attributes);
}

TEST_F(SmiVariableServiceTest, GetReturnsDataSizeAndAttributes) {
    StoreVariable({0xDE, 0xAD, 0xBE, 0xEF}, 3);
    auto s = Service();
    uint8_t buffer[16];
    memset(buffer, 0xCC, sizeof buffer);
    uint32_t attributes = 0xFFFFFFFF, size = sizeof buffer;
    ASSERT_TRUE(s->GetVariable(kName, kGuid, &attributes, &size, buffer));
    EXPECT_EQ(3u, attributes);
    EXPECT_EQ(4u, size);
    EXPECT_EQ(std::vector<uint8_t>({0xDE, 0xAD, 0xBE, 0xEF, 0xCC}), std::vector<uint8_t>(buffer, buffer + 5));
    ASSERT_EQ(1u, Log().size());
    EXPECT_EQ(0x01EF, Log()[0].regs.ax);
    EXPECT_EQ(0x000001EFu, Le32At(Log()[0].block.data() + 32));
    EXPECT_EQ(16u, Le32At(Log()[0].block.data() + 24));
}

TEST_F(SmiVariableServiceTest, GetWithoutAttributesUpdatesOnlyTheSize) {
    StoreVariable({1, 2, 3}, 7);
    auto s = Service();
    uint8_t buffer[8] = {};
    uint32_t size = sizeof buffer;
    ASSERT_TRUE(s->GetVariable(kName, kGuid, nullptr, &size, buffer));
    EXPECT_EQ(3u, size);
    EXPECT_EQ(1, buffer[0]);
    // No attributes given: the field goes out as 0.
    EXPECT_EQ(0u, Le32At(Log()[0].block.data() + 20));
}

TEST_F(SmiVariableServiceTest, FailedGetCopiesNothingBack) {
    struct Case {
        const char* what;
        bool stored;
        uint32_t room;
    } cases[] = {{"absent variable", false, 8}, {"buffer too small", true, 2}};
    for (const Case& c : cases) {
        UseProfileText(BoardText(""));
        if (c.stored) {
            StoreVariable({1, 2, 3, 4}, 7);
        }
        auto s = Service();
        uint8_t buffer[8];
        memset(buffer, 0xCC, sizeof buffer);
        uint32_t attributes = 0x1234, size = c.room;
        EXPECT_FALSE(s->GetVariable(kName, kGuid, &attributes, &size, buffer)) << c.what;
        EXPECT_EQ(0x1234u, attributes) << c.what;
        EXPECT_EQ(c.room, size) << c.what;
        EXPECT_EQ(0xCC, buffer[0]) << c.what;
        EXPECT_EQ(1u, Log().size()) << c.what;
    }
}

// A handler that leaves other attributes and a smaller size in the block.
class MeddlingBoard : public vboard::Board {
public:
    using vboard::Board::Board;
    void TriggerSmi(const SmiRegisters& regs) override {
        PokePhys(regs.ebx + 20, std::vector<uint8_t>{0x55, 0, 0, 0, 1, 0, 0, 0});
        vboard::Board::TriggerSmi(regs);
    }
};

TEST_F(SmiVariableServiceTest, SuccessfulSetLeavesTheCallersValuesAlone) {
    vboard::Profile profile;
    std::string error;
    ASSERT_TRUE(vboard::LoadProfile(BoardText(""), ".", profile, error)) << error;
    UseBoard(std::make_unique<MeddlingBoard>(profile));
    auto s = Service();
    uint32_t attributes = 7, size = sizeof data;
    ASSERT_TRUE(s->SetVariable(kName, kGuid, &attributes, &size, data));
    EXPECT_EQ(7u, attributes);
    EXPECT_EQ(10u, size);
    // The handler did see the values it was made to see.
    const vboard::NvramVariable* v = board().Nvram().Find(std::string(kName), kRequestGuid);
    ASSERT_NE(nullptr, v);
    EXPECT_EQ(0x55u, v->attributes);
    EXPECT_EQ(1u, v->data.size());
}

// ---- boards without a usable command port ------------------------------

struct PortCase {
    const char* what;
    bool rsdp;
    bool facp;  // the RSDT lists the FADT
    uint32_t smiCmd;
    uint32_t fadtLength;
    uint16_t port;
};

class CommandPortTest : public FirmwareBoardTest, public ::testing::WithParamInterface<PortCase> {
protected:
    void SetUp() override {
        // The handler answers at B2h whatever the tables say.
        vboard::Profile profile = BareProfile();
        profile.smi = vboard::SmiProfile{};
        profile.smi->port = 0xB2;
        UseProfile(profile);
    }
};

TEST_P(CommandPortTest, PortIsTheLowWordOfSmiCmdOrNone) {
    const PortCase& c = GetParam();
    const uint32_t rsdt = kTableArea, fadt = kTableArea + 0x100, apic = kTableArea + 0x200;
    if (c.rsdp) {
        Plant(0xF6A00, MakeRsdp(rsdt, 0));
    }
    Plant(rsdt, c.facp ? MakeRsdt({apic, fadt}) : MakeRsdt({apic}));
    Plant(apic, MakeTable("APIC", Bytes(8, 0)));
    Plant(fadt, MakeFadt(0, 0, c.smiCmd, c.fadtLength));
    // A short FADT is followed by bytes that look like a port.
    Plant(fadt + c.fadtLength, Bytes{0xB2, 0, 0, 0, 0xB2, 0, 0, 0});

    std::unique_ptr<SmiVariableService> s(new (std::nothrow) SmiVariableService(io()));
    ASSERT_TRUE(s);
    EXPECT_EQ(c.port, s->smiCommandPort);

    board().ClearPortTrace();
    uint8_t payload[4] = {1, 2, 3, 4};
    uint32_t attributes = 7, size = sizeof payload;
    bool set = s->SetVariable(kName, kGuid, &attributes, &size, payload);
    bool get = s->GetVariable(kName, kGuid, &attributes, &size, payload);
    if (c.port == 0) {
        // Nothing is triggered, not even a byte to some port.
        EXPECT_FALSE(set);
        EXPECT_FALSE(get);
        EXPECT_TRUE(board().SmiLog().empty());
        for (const vboard::PortAccess& a : board().PortTrace()) {
            EXPECT_FALSE(a.write) << "port " << a.port;
        }
    } else {
        EXPECT_TRUE(set);
        EXPECT_TRUE(get);
        EXPECT_EQ(2u, board().SmiLog().size());
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, CommandPortTest,
                         ::testing::Values(PortCase{"fadt", true, true, 0xB2, 116, 0xB2},
                                           PortCase{"upper_half_ignored", true, true, 0x000100B2, 116, 0xB2},
                                           PortCase{"fadt_of_52_bytes", true, true, 0xB2, 52, 0xB2},
                                           PortCase{"smi_cmd_zero", true, true, 0, 116, 0},
                                           PortCase{"fadt_of_51_bytes", true, true, 0xB2, 51, 0},
                                           PortCase{"fadt_of_44_bytes", true, true, 0xB2, 44, 0},
                                           PortCase{"no_facp", true, false, 0xB2, 116, 0},
                                           PortCase{"no_rsdp", false, true, 0xB2, 116, 0}),
                         [](const ::testing::TestParamInfo<PortCase>& info) { return info.param.what; });

TEST_F(SmiVariableServiceTest, NameThatCannotBeAllocatedFailsWithoutAnSmi) {
    auto s = Service();
    ASSERT_TRUE(s);
    uint32_t attributes = 7, size = sizeof data;
    uint16_t status = 0xFFFF;
    {
        FailingAllocation fail(0);
        EXPECT_FALSE(s->CallVariableSmi(kSmiSetVariable, kName, kGuid, &attributes, &size, data, status));
        EXPECT_TRUE(fail.Reached());
    }
    EXPECT_EQ(0, status);
    EXPECT_TRUE(Log().empty());
    {
        FailingAllocation fail(0);
        EXPECT_FALSE(s->SetVariable(kName, kGuid, &attributes, &size, data));
    }
    EXPECT_TRUE(Log().empty());
    for (uint16_t command : {kSmiGetVariable, kSmiSetVariable}) {
        FailingAllocation fail(0);
        SmiVariableCall call = {kName, kGuid, 7, sizeof data, data};
        SmiResult result = command == kSmiGetVariable ? s->Get(call) : s->Set(call);
        EXPECT_EQ(SmiStatus::kNoMemory, result.status);
        EXPECT_EQ(0, result.code);
    }
    EXPECT_TRUE(Log().empty());
}

// Out of memory while the port is looked for is not a board without one:
// whichever allocation of the construction fails, the service has the port
// or says it ran out of memory, and then makes no SMI and writes no port.
TEST_F(SmiVariableServiceTest, EachFailedAllocationOfConstructionIsThePortOrNoMemory) {
    int noMemory = 0;
    for (int n = 0;; ++n) {
        SCOPED_TRACE(n);
        std::unique_ptr<SmiVariableService> s;
        bool reached = false;
        {
            FailingAllocation fail(n);
            s.reset(new (std::nothrow) SmiVariableService(io()));
            reached = fail.Reached();
        }
        if (!reached) {
            ASSERT_TRUE(s);
            EXPECT_EQ(0xB2, s->smiCommandPort);
            EXPECT_FALSE(s->noMemory);
            break;
        }
        if (!s) {
            continue;  // the service itself
        }
        if (s->smiCommandPort == 0xB2) {
            EXPECT_FALSE(s->noMemory);
            continue;
        }
        ++noMemory;
        EXPECT_EQ(SmiVariableService::kNoCommandPort, s->smiCommandPort);
        EXPECT_TRUE(s->noMemory);
        board().ClearPortTrace();
        SmiVariableCall call = {kName, kGuid, 7, sizeof data, data};
        EXPECT_EQ(SmiStatus::kNoMemory, s->Get(call).status);
        EXPECT_EQ(SmiStatus::kNoMemory, s->Set(call).status);
        uint32_t attributes = 7, size = sizeof data;
        uint16_t status = 0xFFFF;
        EXPECT_FALSE(s->SetVariable(kName, kGuid, &attributes, &size, data));
        EXPECT_FALSE(s->CallVariableSmi(kSmiGetVariable, kName, kGuid, &attributes, &size, data, status));
        EXPECT_EQ(0, status);
        EXPECT_TRUE(Log().empty());
        for (const vboard::PortAccess& a : board().PortTrace()) {
            EXPECT_FALSE(a.write) << "port " << a.port;
        }
    }
    // At least the directory, its list and the FACP copy.
    EXPECT_GE(noMemory, 3);
}

}  // namespace
