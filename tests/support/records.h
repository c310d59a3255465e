// Records as DOS and the firmware lay them down, built from their
// documented layouts: an MZ program header.
#ifndef TOVRIN_TESTS_SUPPORT_RECORDS_H
#define TOVRIN_TESTS_SUPPORT_RECORDS_H

#include <stdint.h>
#include <string.h>

#include "tests/support/bytes.h"

// `bytes` as a program that DOS loads: an MZ header over its first 32 bytes
// (two paragraphs, no relocations) whose load image ends with the file.
inline Bytes AsDosProgram(Bytes bytes) {
    if (bytes.size() < 64) bytes.resize(64, 0);
    const size_t size = bytes.size();
    const uint16_t fields[14] = {0x5A4D, static_cast<uint16_t>(size % 512), static_cast<uint16_t>((size + 511) / 512),
                                 0, 2, 0x10, 0xFFFF, 0, 0xFFFE, 0, 0, 0, 0x1C, 0};
    for (size_t i = 0; i < 14; ++i) PutLe16At(bytes, 2 * i, fields[i]);
    memset(bytes.data() + 28, 0, 4);
    return bytes;
}

#endif
