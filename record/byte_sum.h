// The 8-bit sum that the records' check bytes are made from.
#ifndef TOVRIN_RECORD_BYTE_SUM_H
#define TOVRIN_RECORD_BYTE_SUM_H

#include <stdint.h>

// The sum of `count` bytes, wrapping modulo 256.
uint8_t ByteSum(const uint8_t* bytes, uint16_t count);

#endif
