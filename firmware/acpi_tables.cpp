// AcpiTables: RSDP search, the table walk and table lookup.
#include "firmware/acpi_tables.h"

#include <new>
#include <string.h>

#include "record/byte_sum.h"
#include "record/le.h"

namespace {

constexpr char kRsdpSignature[] = "RSD PTR ";  // 8 bytes, no terminator in memory
constexpr uint32_t kRsdpSignatureSize = 8;
constexpr uint32_t kTableSignatureSize = 4;

bool SignatureIs(const uint8_t* header, const char* signature) {
    return memcmp(header, signature, kTableSignatureSize) == 0;
}

}  // namespace

AcpiTables::AcpiTables(HardwareIo& io)
    : found(0), outOfMemory(0), tableBuffer(nullptr), entries(nullptr), current(nullptr), io_(io) {
    entries = new (std::nothrow) PointerList;
    if (!entries) {
        outOfMemory = 1;
        return;
    }
    FlatBurst burst(io_);
    if (FindRsdp()) {
        found = 1;
        WalkTables();
    }
}

AcpiTables::~AcpiTables() {
    if (entries) {
        for (int16_t i = 0; i < entries->Count(); ++i) {
            delete EntryAt(i);
        }
        delete entries;
    }
    delete[] tableBuffer;
}

bool AcpiTables::FindTable(const char* signature, uint32_t& address, uint32_t& length) {
    if (!signature || strlen(signature) != kTableSignatureSize || !entries) {
        return false;
    }
    uint8_t header[kAcpiHeaderSize];
    FlatBurst burst(io_);
    for (int16_t i = 0; i < entries->Count(); ++i) {
        current = EntryAt(i);
        io_.ReadPhysBlock(current->address, header, kAcpiHeaderSize);
        if (SignatureIs(header, signature)) {
            address = current->address;
            length = current->length;
            return true;
        }
    }
    return false;
}

const uint8_t* AcpiTables::ReadTable(const char* signature) {
    uint32_t address = 0;
    uint32_t length = 0;
    // The copy belongs to the burst that found the table.
    FlatBurst burst(io_);
    if (!FindTable(signature, address, length) || length > kMaxTableCopy) {
        return nullptr;
    }
    // The old copy goes only once the new one exists.
    uint8_t* copy = CopyTable(address, length);
    if (!copy) {
        return nullptr;
    }
    delete[] tableBuffer;
    tableBuffer = copy;
    return tableBuffer;
}

bool AcpiTables::FindRsdp() {
    uint8_t block[kRsdpBlockSize];
    uint8_t candidate[kRsdpReadSize];
    for (uint16_t b = 0; b < kRsdpSearchBlocks; ++b) {
        uint32_t blockAddress = kRsdpSearchStart + kRsdpBlockSize * b;
        io_.ReadPhysBlock256(blockAddress, block);
        for (uint32_t slot = 0; slot < kRsdpBlockSize; slot += kRsdpStride) {
            // The first byte turns nearly every slot away without a call.
            if (block[slot] != static_cast<uint8_t>(kRsdpSignature[0]) ||
                memcmp(block + slot, kRsdpSignature, kRsdpSignatureSize) != 0) {
                continue;
            }
            // A candidate may run past the block, so it gets a read of its own.
            uint32_t address = blockAddress + slot;
            io_.ReadPhysBlock(address, candidate, kRsdpReadSize);
            if (ByteSum(candidate, kRsdpChecksumSize) != 0) {
                continue;
            }
            uint32_t length =
                candidate[kRsdpRevisionOffset] == 0 ? kRsdpChecksumSize : GetLe32(candidate, kRsdpLengthOffset);
            // The walk takes entry 0 for the RSDP: without it, no RSDT either.
            if (AddEntry(address, length)) {
                AddEntry(GetLe32(candidate, kRsdpRsdtAddressOffset), 0);
            }
            return true;
        }
    }
    return false;
}

void AcpiTables::WalkTables() {
    if (!entries) {
        return;
    }
    uint8_t header[kAcpiHeaderSize];
    // The count is read on every pass: the entries appended here are walked too.
    for (int16_t i = 1; i < entries->Count(); ++i) {
        current = EntryAt(i);
        io_.ReadPhysBlock(current->address, header, kAcpiHeaderSize);
        current->length = GetLe32(header, kAcpiLengthOffset);

        bool isRsdt = SignatureIs(header, "RSDT");
        bool isFacp = SignatureIs(header, "FACP");
        // A table listed twice is expanded once; a header too short to be a
        // table, or too long for a copy, is not expanded at all.
        if ((!isRsdt && !isFacp) || current->length < kAcpiHeaderSize || current->length > kMaxTableCopy ||
            SeenBefore(i, current->address)) {
            continue;
        }
        uint8_t* copy = CopyTable(current->address, current->length);
        if (!copy) {
            continue;
        }
        if (isRsdt) {
            AddRsdtEntries(copy, current->length);
        } else {
            AddFacpTables(copy, current->length);
        }
        delete[] copy;
    }
}

void AcpiTables::AddRsdtEntries(const uint8_t* rsdt, uint32_t size) {
    // The count comes from the copy's own length, but never reaches past the copy.
    uint32_t length = GetLe32(rsdt, kAcpiLengthOffset);
    if (length > size) {
        length = size;
    }
    if (length < kRsdtEntriesOffset) {
        return;
    }
    uint32_t n = (length - kRsdtEntriesOffset) / 4;
    for (uint32_t k = 0; k < n; ++k) {
        uint32_t address = GetLe32(rsdt, kRsdtEntriesOffset + 4 * k);
        if (address != 0) {
            AddEntry(address, 0);
        }
    }
}

void AcpiTables::AddFacpTables(const uint8_t* facp, uint32_t size) {
    // Both are listed as they stand, also when 0; a field past a short copy is not.
    if (size >= kFadtFirmwareCtrlOffset + 4) {
        AddEntry(GetLe32(facp, kFadtFirmwareCtrlOffset), 0);
    }
    if (size >= kFadtDsdtOffset + 4) {
        AddEntry(GetLe32(facp, kFadtDsdtOffset), 0);
    }
}

bool AcpiTables::AddEntry(uint32_t address, uint32_t length) {
    if (!entries || entries->Count() >= kMaxAcpiEntries) {
        return false;
    }
    AcpiTableEntry* entry = new (std::nothrow) AcpiTableEntry;
    if (!entry) {
        outOfMemory = 1;
        return false;
    }
    entry->address = address;
    entry->length = length;
    if (!entries->Append(entry)) {
        delete entry;
        outOfMemory = 1;
        return false;
    }
    return true;
}

AcpiTableEntry* AcpiTables::EntryAt(int16_t index) const { return static_cast<AcpiTableEntry*>(entries->GetAt(index)); }

bool AcpiTables::SeenBefore(int16_t index, uint32_t address) const {
    // Entry 0 is the RSDP, never a table.
    for (int16_t j = 1; j < index; ++j) {
        if (EntryAt(j)->address == address) {
            return true;
        }
    }
    return false;
}

uint8_t* AcpiTables::CopyTable(uint32_t address, uint32_t length) {
    uint8_t* copy = new (std::nothrow) uint8_t[length];
    if (!copy) {
        outOfMemory = 1;
        return nullptr;
    }
    io_.ReadPhysBlock(address, copy, length);
    return copy;
}
