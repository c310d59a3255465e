// The instructions that the emulated processor cannot leave to Unicorn
// (RDMSR, WRMSR, SMSW) or whose effect the board must check (MOV CR0,
// MOV FS, LGDT, and the flat accesses: an FS-relative memory operand with
// 32-bit addressing, whose offset the FS limit bounds and Unicorn does not):
// found in the loaded image so that code hooks cover only those bytes.
#ifndef TOVRIN_VBOARD_CPU_INSTRUCTION_SITES_H
#define TOVRIN_VBOARD_CPU_INSTRUCTION_SITES_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace vboard::cpu {

enum class SiteKind { kRdmsr, kWrmsr, kMovToCr0, kMovToFs, kSmsw, kLgdt, kFsAccess };

struct InstructionSite {
    uint32_t offset;  // of the opcode; prefixes may stand before it
    SiteKind kind;
};

// Prefix bytes a site may carry (operand and address size, segments, LOCK, REP).
constexpr uint32_t kMaxSitePrefixes = 4;

// Every place in `bytes` where one of the instructions could start; data
// that happens to look the same is found too and costs only a hook that
// never runs.
std::vector<InstructionSite> FindInstructionSites(const uint8_t* bytes, size_t size);

struct DecodedSite {
    SiteKind kind;
    uint32_t length;   // prefixes included; SMSW and LGDT: only with a register operand
    uint8_t modrm;     // MOV CR0 / MOV FS / SMSW: the register operand is modrm & 7
    bool operandSize;  // a 66h prefix: SMSW writes the whole 32-bit register
    // kFsAccess (MOV, MOVZX, MOVS, LODS): what the offset is made of.
    uint8_t width = 0;  // bytes, of each element for MOVS and LODS
    bool write = false;
    bool string = false;    // the offset is ESI
    bool repeated = false;  // REP: ECX elements
    bool hasSib = false;
    uint8_t sib = 0;
    int32_t displacement = 0;
};

// Decodes the instruction that starts at `p` (`available` bytes readable);
// false when it is none of them.
bool DecodeSite(const uint8_t* p, size_t available, DecodedSite& site);

}  // namespace vboard::cpu

#endif
