// Fuzz target: AcpiTables (and the SMI command port that SmiVariableService
// takes from it) on arbitrary contents of E0000h-FFFFFh and of the RAM the
// tables point to.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <new>
#include <vector>

#include "firmware/acpi_tables.h"
#include "firmware/smi_variable_service.h"
#include "tests/support/bytes.h"  // Le16At, Le32At
#include "tests/fuzz/fuzz_board.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

struct ModelRsdp {
    bool found = false;
    uint32_t address = 0;
    uint32_t length = 0;
    uint32_t rsdtAddress = 0;
};

// The first 16-byte slot of the region holding "RSD PTR " whose first 20
// bytes sum to 0.
FUZZ_MODEL ModelRsdp ModelFindRsdp(vboard::Board& board) {
    ModelRsdp rsdp;
    static uint8_t memory[vboard::kFirmwareSize + 36];
    board.PeekPhys(vboard::kFirmwareStart, memory, sizeof memory);
    for (uint32_t slot = 0; slot < vboard::kFirmwareSize; slot += 16) {
        const uint8_t* p = &memory[slot];
        // A byte loop: the sanitizer's memcmp would feed libFuzzer's
        // comparison hooks at every slot.
        int k = 0;
        while (k < 8 && p[k] == static_cast<uint8_t>("RSD PTR "[k])) ++k;
        if (k != 8) continue;
        uint8_t sum = 0;
        for (int i = 0; i < 20; ++i) sum = static_cast<uint8_t>(sum + p[i]);
        if (sum != 0) continue;
        rsdp.found = true;
        rsdp.address = vboard::kFirmwareStart + slot;
        rsdp.length = p[15] == 0 ? 20 : Le32At(p + 20);
        rsdp.rsdtAddress = Le32At(p + 16);
        break;
    }
    return rsdp;
}

AcpiTableEntry* Entry(AcpiTables& tables, int16_t index) {
    return static_cast<AcpiTableEntry*>(tables.entries->GetAt(index));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzBoard& fuzzBoard = FuzzBoard::Instance();
    vboard::Board& board = fuzzBoard.Board();
    FuzzInput in(data, size);
    fuzzBoard.Load(in);
    ModelRsdp rsdp = ModelFindRsdp(board);

    AcpiTables* tables = new (std::nothrow) AcpiTables(fuzzBoard.Io());
    FUZZ_CHECK(tables != nullptr && tables->entries != nullptr);
    FUZZ_CHECK(tables->found == (rsdp.found ? 1 : 0));
    int16_t count = tables->entries->Count();
    FUZZ_CHECK(count >= 0 && count <= kMaxAcpiEntries);
    if (!rsdp.found) {
        FUZZ_CHECK(count == 0);
    } else {
        FUZZ_CHECK(count >= 2);
        FUZZ_CHECK(Entry(*tables, 0)->address == rsdp.address);
        FUZZ_CHECK(Entry(*tables, 0)->length == rsdp.length);
        FUZZ_CHECK(Entry(*tables, 1)->address == rsdp.rsdtAddress);
    }
    // Every table entry carries the length its header gives.
    for (int16_t i = 1; i < count; ++i) {
        AcpiTableEntry* entry = Entry(*tables, i);
        FUZZ_CHECK(entry->length == board.PeekPhys32(entry->address + 4));
    }

    uint32_t address = 0;
    uint32_t length = 0;
    bool hasFacp = tables->FindTable("FACP", address, length);
    const uint8_t* facp = tables->ReadTable("FACP");
    if (!hasFacp) {
        FUZZ_CHECK(facp == nullptr);
    } else if (length <= kMaxTableCopy) {
        FUZZ_CHECK(facp != nullptr);
        FUZZ_CHECK(facp == tables->tableBuffer);
        std::vector<uint8_t> expected = board.PeekPhys(address, length);
        FUZZ_CHECK(length == 0 || memcmp(facp, expected.data(), length) == 0);
        // A second copy replaces the first and holds the same bytes.
        const uint8_t* again = tables->ReadTable("FACP");
        FUZZ_CHECK(again != nullptr && (length == 0 || memcmp(again, expected.data(), length) == 0));
    }
    // Signatures of any other length match nothing.
    FUZZ_CHECK(!tables->FindTable("FAC", address, length));
    FUZZ_CHECK(!tables->FindTable("FACPX", address, length));
    FUZZ_CHECK(tables->ReadTable("") == nullptr);

    uint16_t expectedPort = SmiVariableService::kNoCommandPort;
    if (hasFacp && length >= kFadtSmiCmdOffset + 4 && length <= kMaxTableCopy) {
        expectedPort = static_cast<uint16_t>(board.PeekPhys32(address + kFadtSmiCmdOffset));
    }
    delete tables;

    SmiVariableService* service = new (std::nothrow) SmiVariableService(fuzzBoard.Io());
    FUZZ_CHECK(service != nullptr);
    FUZZ_CHECK(service->smiCommandPort == expectedPort);
    delete service;
    fuzzBoard.Restore();
    return 0;
}
