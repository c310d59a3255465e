// Finding and decoding the instructions the emulated processor hooks.
#include "vboard/cpu/instruction_sites.h"

namespace vboard::cpu {

namespace {

bool IsPrefix(uint8_t b) {
    switch (b) {
    case 0x26: case 0x2E: case 0x36: case 0x3E: case 0x64: case 0x65:  // segments
    case 0x66: case 0x67:                                              // operand, address size
    case 0xF0: case 0xF2: case 0xF3:                                   // LOCK, REP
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

}  // namespace

std::vector<InstructionSite> FindInstructionSites(const uint8_t* bytes, size_t size) {
    std::vector<InstructionSite> sites;
    for (size_t i = 0; i + 1 < size; ++i) {
        SiteKind kind;
        uint32_t length;
        uint8_t modrm;
        if (Match(bytes + i, size - i, kind, length, modrm))
            sites.push_back(InstructionSite{static_cast<uint32_t>(i), kind});
    }
    return sites;
}

bool DecodeSite(const uint8_t* p, size_t available, DecodedSite& site) {
    size_t i = 0;
    site.operandSize = false;
    while (i < kMaxSitePrefixes && i < available && IsPrefix(p[i])) site.operandSize |= p[i++] == 0x66;
    uint32_t length;
    if (!Match(p + i, available - i, site.kind, length, site.modrm)) return false;
    site.length = static_cast<uint32_t>(i) + length;
    return true;
}

}  // namespace vboard::cpu
