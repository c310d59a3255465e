// Records as DOS and the firmware lay them down, built from their
// documented layouts: an MZ program header, the ACPI RSDP, RSDT, FADT, FACS
// and any other table.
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
    const uint16_t fields[14] = {0x5A4D,
                                 static_cast<uint16_t>(size % 512),
                                 static_cast<uint16_t>((size + 511) / 512),
                                 0,
                                 2,
                                 0x10,
                                 0xFFFF,
                                 0,
                                 0xFFFE,
                                 0,
                                 0,
                                 0,
                                 0x1C,
                                 0};
    for (size_t i = 0; i < 14; ++i) PutLe16At(bytes, 2 * i, fields[i]);
    memset(bytes.data() + 28, 0, 4);
    return bytes;
}

// An RSDP: always 36 bytes, so that a revision 0 structure has something
// other than a length at offset 20.
inline Bytes MakeRsdp(uint32_t rsdtAddress, uint8_t revision, uint32_t lengthField = 36, bool goodChecksum = true) {
    Bytes r(36, 0);
    const char* sig = "RSD PTR ";
    for (int i = 0; i < 8; ++i) r[i] = static_cast<uint8_t>(sig[i]);
    const char* oem = "TOVRIN";
    for (int i = 0; i < 6; ++i) r[9 + i] = static_cast<uint8_t>(oem[i]);
    r[15] = revision;
    PutLe32At(r, 16, rsdtAddress);
    PutLe32At(r, 20, lengthField);
    FixSum(r, 8, 20);
    FixSum(r, 32, 36);
    if (!goodChecksum) r[8] ^= 0x5A;
    return r;
}

// A table: the 36-byte header (signature, length, revision, checksum, OEM
// fields) and its body; `lengthField` overrides the header length.
inline Bytes MakeTable(const char* signature, const Bytes& body, int64_t lengthField = -1) {
    // Sized once and filled by index: gcc 12 at -O3 misreads an insert here.
    Bytes t(36 + body.size(), 0);
    for (int i = 0; i < 4; ++i) t[i] = static_cast<uint8_t>(signature[i]);
    for (size_t i = 0; i < body.size(); ++i) t[36 + i] = body[i];
    PutLe32At(t, 4, lengthField < 0 ? static_cast<uint32_t>(t.size()) : static_cast<uint32_t>(lengthField));
    t[8] = 1;
    const char* oem = "TOVRINTVRBOARD  ";
    for (int i = 0; i < 14; ++i) t[10 + i] = static_cast<uint8_t>(oem[i]);
    FixSum(t, 9, t.size());
    return t;
}

inline Bytes MakeRsdt(const std::vector<uint32_t>& tables, int64_t lengthField = -1) {
    Bytes body(4 * tables.size(), 0);
    for (size_t k = 0; k < tables.size(); ++k) PutLe32At(body, 4 * k, tables[k]);
    return MakeTable("RSDT", body, lengthField);
}

// An ACPI 1.0 FADT of 116 bytes, or shorter.
inline Bytes MakeFadt(uint32_t facs, uint32_t dsdt, uint32_t smiCmd, uint32_t length = 116) {
    Bytes body(116 - 36, 0);
    PutLe32At(body, 36 - 36, facs);
    PutLe32At(body, 40 - 36, dsdt);
    PutLe32At(body, 48 - 36, smiCmd);
    body[52 - 36] = 0xA0;  // ACPI_ENABLE
    body[53 - 36] = 0xA1;  // ACPI_DISABLE
    body.resize(length - 36);
    return MakeTable("FACP", body);
}

// A FACS: signature and length, no header checksum.
inline Bytes MakeFacs() {
    Bytes f(64, 0);
    const char* sig = "FACS";
    for (int i = 0; i < 4; ++i) f[i] = static_cast<uint8_t>(sig[i]);
    PutLe32At(f, 4, 64);
    return f;
}

#endif
