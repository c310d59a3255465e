// LIMIT.EXE: a word store at offset FFFFh of a segment (STOSW with DI =
// FFFFh), whose second byte lies past the segment's 64 KB limit, in a DOS
// block of 64 KB and one paragraph so that every place the byte may go is
// the program's own. A processor that checks the limit in real mode takes
// exception 13 through vector 0Dh; the program's handler counts it and
// steps over the one-byte instruction. Prints "limit fault", "no fault, past
// FFFFh" (the byte at offset 10000h) or "no fault, wrapped" (at offset 0);
// exit code 0, 2 when the block cannot be had. The vector is put back
// before the exit.
#include <stdint.h>
#include <stdio.h>

#include "platform/dos/dos_calls.h"
#include "tests/dos/far_memory.h"

extern "C" void LimitFaultHandler();

// Vector 0Dh lies at 0000:0034h. The count lives in the code segment, the
// one the handler can address.
asm(".text\n"
    "limit_faults: .word 0\n"
    ".globl LimitFaultHandler\n"
    "LimitFaultHandler:\n"
    "\tpushw %bp\n"
    "\tmovw %sp, %bp\n"
    "\tincw 2(%bp)\n"  // the saved IP, past STOSW
    "\tincw %cs:limit_faults\n"
    "\tpopw %bp\n"
    "\tiret\n");

namespace {

constexpr uint16_t kBlockParagraphs = 0x1001;
constexpr uint8_t kLow = 0xA5;
constexpr uint8_t kHigh = 0x5A;

uint32_t SwapVector(uint32_t handler) {
    uint32_t old;
    asm volatile(
        "cli\n\t"
        "pushw %%es\n\t"
        "xorw %%bx, %%bx\n\t"
        "movw %%bx, %%es\n\t"
        "movl %%es:0x34, %0\n\t"
        "movl %1, %%es:0x34\n\t"
        "popw %%es\n\t"
        "sti"
        : "=&r"(old)
        : "r"(handler)
        : "ebx", "memory");
    return old;
}

uint16_t LimitFaults() {
    uint16_t n;
    asm volatile("movw %%cs:limit_faults, %0" : "=r"(n) : : "memory");
    return n;
}

uint16_t CodeSegment() {
    uint16_t cs;
    asm volatile("movw %%cs, %0" : "=r"(cs));
    return cs;
}

}  // namespace

int main() {
    uint16_t block;
    uint16_t largest;
    if (!dos::AllocateBlock(kBlockParagraphs, block, largest)) {
        printf("no block of %u paragraphs\n", static_cast<unsigned>(kBlockParagraphs));
        return 2;
    }
    const uint16_t past = static_cast<uint16_t>(block + 0x1000);  // offset 10000h
    PokeFar(block, 0, 0);
    PokeFar(past, 0, 0);
    uint32_t handler = (static_cast<uint32_t>(CodeSegment()) << 16) |
                       static_cast<uint16_t>(reinterpret_cast<uintptr_t>(&LimitFaultHandler));
    uint32_t old = SwapVector(handler);
    uint32_t di = 0xFFFF;  // STOSW takes DI alone
    asm volatile("pushw %%es\n\tmovw %2, %%es\n\tcld\n\tstosw\n\tpopw %%es"
                 : "+D"(di)
                 : "a"(static_cast<uint16_t>((kHigh << 8) | kLow)), "r"(block)
                 : "memory");
    SwapVector(old);
    if (LimitFaults() != 0) {
        printf("limit fault\n");
    } else if (PeekFar(past, 0) == kHigh) {
        printf("no fault, past FFFFh\n");
    } else if (PeekFar(block, 0) == kHigh) {
        printf("no fault, wrapped\n");
    } else {
        printf("no fault, the byte is lost\n");
    }
    return 0;
}
