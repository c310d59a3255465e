// Finding and decoding the instructions the emulated processor hooks.
#include "vboard/cpu/instruction_sites.h"

namespace vboard::cpu {

namespace {

bool IsPrefix(uint8_t b) {
    switch (b) {
    case 0x26:
    case 0x2E:
    case 0x36:
    case 0x3E:
    case 0x64:
    case 0x65:  // segments
    case 0x66:
    case 0x67:  // operand, address size
    case 0xF0:
    case 0xF2:
    case 0xF3:  // LOCK, REP
        return true;
    default:
        return false;
    }
}

// The opcode bytes at p[0], p[1] (and the ModRM byte for MOV CR0).
bool Match(const uint8_t* p, size_t available, SiteKind& kind, uint32_t& length, uint8_t& modrm) {
    if (available < 2) return false;
    if (p[0] == 0x0F) {
        if (p[1] == 0x32 || p[1] == 0x30) {
            kind = p[1] == 0x32 ? SiteKind::kRdmsr : SiteKind::kWrmsr;
            length = 2;
            modrm = 0;
            return true;
        }
        // Group 7: reg 4 is SMSW, reg 2 LGDT; the length holds for a
        // register operand only (a memory operand may carry a displacement).
        if (p[1] == 0x01 && available >= 3 && ((p[2] >> 3) & 7) == 4) {
            kind = SiteKind::kSmsw;
            length = 3;
            modrm = p[2];
            return true;
        }
        if (p[1] == 0x01 && available >= 3 && ((p[2] >> 3) & 7) == 2 && (p[2] & 0xC0) != 0xC0) {
            kind = SiteKind::kLgdt;
            length = 3;
            modrm = p[2];
            return true;
        }
        // MOV CRn, r32: the reg field picks CRn; the mod field is ignored.
        if (p[1] == 0x22 && available >= 3 && (p[2] & 0x38) == 0x00) {
            kind = SiteKind::kMovToCr0;
            length = 3;
            modrm = p[2];
            return true;
        }
        return false;
    }
    // MOV Sreg, r/m16 with reg = 4 (FS) and a register operand.
    if (p[0] == 0x8E && (p[1] & 0x38) == 0x20 && (p[1] & 0xC0) == 0xC0) {
        kind = SiteKind::kMovToFs;
        length = 2;
        modrm = p[1];
        return true;
    }
    return false;
}

// The FS accesses: opcode, width (0: 2 or 4 by the operand size), written,
// string instruction.
struct FsOpcode {
    uint8_t first;
    uint8_t second;  // after 0Fh, else 0
    uint8_t width;
    bool write;
    bool string;
};
const FsOpcode kFsOpcodes[] = {
    {0x88, 0, 1, true, false}, {0x89, 0, 0, true, false}, {0x8A, 0, 1, false, false},    {0x8B, 0, 0, false, false},
    {0xC6, 0, 1, true, false}, {0xC7, 0, 0, true, false}, {0x0F, 0xB6, 1, false, false}, {0x0F, 0xB7, 2, false, false},
    {0xA4, 0, 1, false, true}, {0xA5, 0, 0, false, true}, {0xAC, 0, 1, false, true},     {0xAD, 0, 0, false, true},
};

const FsOpcode* FsOpcodeAt(const uint8_t* p, size_t available) {
    if (available < 1) return nullptr;
    for (const FsOpcode& o : kFsOpcodes) {
        if (p[0] != o.first) continue;
        if (o.second == 0) return &o;
        if (available >= 2 && p[1] == o.second) return &o;
    }
    return nullptr;
}

// The memory operand of a ModRM byte with 32-bit addressing; false for a
// register operand.
bool DecodeMemoryOperand(const uint8_t* p, size_t available, DecodedSite& site) {
    if (available < 1) return false;
    uint8_t modrm = p[0];
    uint8_t mod = modrm >> 6, rm = modrm & 7;
    if (mod == 3) return false;
    size_t i = 1;
    site.modrm = modrm;
    site.hasSib = rm == 4;
    bool noBase = mod == 0 && rm == 5;
    if (site.hasSib) {
        if (available < 2) return false;
        site.sib = p[1];
        noBase = mod == 0 && (site.sib & 7) == 5;
        i = 2;
    }
    size_t size = mod == 1 ? 1 : (mod == 2 || noBase) ? 4 : 0;
    if (available < i + size) return false;
    if (size == 1) site.displacement = static_cast<int8_t>(p[i]);
    if (size == 4)
        site.displacement =
            static_cast<int32_t>(p[i] | (p[i + 1] << 8) | (p[i + 2] << 16) | (static_cast<uint32_t>(p[i + 3]) << 24));
    site.length = static_cast<uint32_t>(i + size);
    return true;
}

bool DecodeFsAccess(const uint8_t* p, size_t available, bool operandSize, DecodedSite& site) {
    const FsOpcode* o = FsOpcodeAt(p, available);
    if (o == nullptr) return false;
    site.kind = SiteKind::kFsAccess;
    site.width = o->width != 0 ? o->width : operandSize ? 4 : 2;
    site.write = o->write;
    site.string = o->string;
    size_t opcodeLength = o->second != 0 ? 2 : 1;
    if (site.string) {
        site.length = static_cast<uint32_t>(opcodeLength);
        return true;
    }
    if (!DecodeMemoryOperand(p + opcodeLength, available - opcodeLength, site)) return false;
    site.length += static_cast<uint32_t>(opcodeLength);
    return true;
}

// Whether the prefixes just before `at` hold both FS (64h) and the address
// size (67h).
bool FsAndAddressSizeBefore(const uint8_t* bytes, size_t at) {
    bool fs = false, addressSize = false;
    for (size_t k = 1; k <= kMaxSitePrefixes && k <= at && IsPrefix(bytes[at - k]); ++k) {
        fs |= bytes[at - k] == 0x64;
        addressSize |= bytes[at - k] == 0x67;
    }
    return fs && addressSize;
}

}  // namespace

std::vector<InstructionSite> FindInstructionSites(const uint8_t* bytes, size_t size) {
    std::vector<InstructionSite> sites;
    for (size_t i = 0; i < size; ++i) {
        SiteKind kind;
        uint32_t length;
        uint8_t modrm;
        if (Match(bytes + i, size - i, kind, length, modrm))
            sites.push_back(InstructionSite{static_cast<uint32_t>(i), kind});
        else if (FsOpcodeAt(bytes + i, size - i) != nullptr && FsAndAddressSizeBefore(bytes, i))
            sites.push_back(InstructionSite{static_cast<uint32_t>(i), SiteKind::kFsAccess});
    }
    return sites;
}

bool DecodeSite(const uint8_t* p, size_t available, DecodedSite& site) {
    size_t i = 0;
    site = DecodedSite{};
    bool fs = false, addressSize = false;
    for (; i < kMaxSitePrefixes && i < available && IsPrefix(p[i]); ++i) {
        site.operandSize |= p[i] == 0x66;
        fs |= p[i] == 0x64;
        addressSize |= p[i] == 0x67;
        site.repeated |= p[i] == 0xF3 || p[i] == 0xF2;
    }
    uint32_t length;
    if (Match(p + i, available - i, site.kind, length, site.modrm)) {
        site.length = static_cast<uint32_t>(i) + length;
        return true;
    }
    // Without 67h the offset is 16 bits and stays inside the 64 KB limit.
    if (!fs || !addressSize || !DecodeFsAccess(p + i, available - i, site.operandSize, site)) return false;
    site.length += static_cast<uint32_t>(i);
    return true;
}

}  // namespace vboard::cpu
