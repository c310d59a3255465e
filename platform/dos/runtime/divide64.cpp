// 64-bit division helpers that gcc calls for i386 code.
#include <stdint.h>

namespace {

uint64_t DivideUnsigned(uint64_t n, uint64_t d, uint64_t* remainder) {
    if (d == 0) {
        // As the processor does for 32 bits: a divide error.
        asm volatile("int $0");
    }
    // Long division, one bit of the dividend at a time; a remainder whose top
    // bit is shifted out is above any divisor.
    uint64_t q = 0;
    uint64_t r = 0;
    for (int i = 63; i >= 0; --i) {
        bool carry = (r >> 63) != 0;
        r = (r << 1) | ((n >> i) & 1);
        if (carry || r >= d) {
            r -= d;
            q |= uint64_t(1) << i;
        }
    }
    n = r;
    if (remainder != nullptr) {
        *remainder = n;
    }
    return q;
}

}  // namespace

extern "C" {

uint64_t __udivmoddi4(uint64_t n, uint64_t d, uint64_t* remainder) { return DivideUnsigned(n, d, remainder); }

uint64_t __udivdi3(uint64_t n, uint64_t d) { return DivideUnsigned(n, d, nullptr); }

uint64_t __umoddi3(uint64_t n, uint64_t d) {
    uint64_t r;
    DivideUnsigned(n, d, &r);
    return r;
}

int64_t __divdi3(int64_t n, int64_t d) {
    bool negative = (n < 0) != (d < 0);
    uint64_t q = DivideUnsigned(n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n),
                                d < 0 ? 0 - static_cast<uint64_t>(d) : static_cast<uint64_t>(d), nullptr);
    return negative ? static_cast<int64_t>(0 - q) : static_cast<int64_t>(q);
}

int64_t __moddi3(int64_t n, int64_t d) {
    uint64_t r;
    DivideUnsigned(n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n),
                   d < 0 ? 0 - static_cast<uint64_t>(d) : static_cast<uint64_t>(d), &r);
    return n < 0 ? static_cast<int64_t>(0 - r) : static_cast<int64_t>(r);
}

}  // extern "C"
