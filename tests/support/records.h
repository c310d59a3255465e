// Records as DOS and the firmware lay them down, built from their
// documented layouts: an MZ program header, the firmware's identity record
// (the one a flash image carries too), the ACPI RSDP, RSDT, FADT, FACS and
// any other table.
#ifndef TOVRIN_TESTS_SUPPORT_RECORDS_H
#define TOVRIN_TESTS_SUPPORT_RECORDS_H

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>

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

// The fields of a 64-byte identity record ("$CN1368$"); the defaults are the
// default board's: "TVR-B450 GAMING", P1.70, 2021/03/03, tag AB12C, minimum
// 1.50, layout version 2.
struct IdRecordFields {
    std::string model = "TVR-B450 GAMING";  // cut to 32 bytes, padded with NUL
    char phase = 'P';
    uint8_t major = 1;
    uint8_t minor = 70;
    char revision = '0';
    uint16_t year = 2021;
    uint8_t month = 3;
    uint8_t day = 3;
    std::string tag = "AB12C";  // cut to 5 bytes, padded with NUL
    uint8_t minMajor = 1;
    uint8_t minMinor = 50;
    uint8_t version = 2;
    uint8_t size = 64;
    bool goodSum = true;  // false: the 64 bytes sum to 1, not 0
};

// The record at its documented offsets, reserved bytes zero, the check byte
// last.
inline Bytes IdRecord(const IdRecordFields& f = IdRecordFields()) {
    Bytes r = Text("$CN1368$");
    r.resize(64, 0);
    r[8] = f.version;
    r[9] = f.size;
    memcpy(&r[10], f.model.data(), std::min<size_t>(f.model.size(), 32));
    r[42] = static_cast<uint8_t>(f.phase);
    r[43] = f.major;
    r[44] = f.minor;
    r[45] = static_cast<uint8_t>(f.revision);
    PutLe16At(r, 46, f.year);
    r[48] = f.month;
    r[49] = f.day;
    memcpy(&r[50], f.tag.data(), std::min<size_t>(f.tag.size(), 5));
    r[55] = f.minMajor;
    r[56] = f.minMinor;
    FixSum(r, 63, 64);
    if (!f.goodSum) ++r[63];
    return r;
}

// The default board's record with another model or version.
inline Bytes SampleIdRecord(const char* model = "TVR-B450 GAMING", uint8_t major = 1, uint8_t minor = 70) {
    IdRecordFields f;
    f.model = model;
    f.major = major;
    f.minor = minor;
    return IdRecord(f);
}

// The fields of the record at `at` (the texts up to their first NUL);
// false when no "$CN1368$" opens it.
inline bool ReadIdRecord(const Bytes& bytes, size_t at, IdRecordFields& f) {
    bytes.at(at + 63);
    const uint8_t* r = &bytes[at];
    f.model.assign(reinterpret_cast<const char*>(r + 10), strnlen(reinterpret_cast<const char*>(r + 10), 32));
    f.phase = static_cast<char>(r[42]);
    f.major = r[43];
    f.minor = r[44];
    f.revision = static_cast<char>(r[45]);
    f.year = Le16At(r + 46);
    f.month = r[48];
    f.day = r[49];
    f.tag.assign(reinterpret_cast<const char*>(r + 50), strnlen(reinterpret_cast<const char*>(r + 50), 5));
    f.minMajor = r[55];
    f.minMinor = r[56];
    f.version = r[8];
    f.size = r[9];
    f.goodSum = SumOfBytes(r, 64) == 0;
    return memcmp(r, "$CN1368$", 8) == 0;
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
