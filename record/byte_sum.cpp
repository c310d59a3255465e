// ByteSum: the one 8-bit sum of the identity record, the RSDP and the trailer.
#include "record/byte_sum.h"

uint8_t ByteSum(const uint8_t* bytes, uint16_t count) {
    uint8_t sum = 0;
    for (uint16_t i = 0; i < count; ++i) {
        sum = static_cast<uint8_t>(sum + bytes[i]);
    }
    return sum;
}
