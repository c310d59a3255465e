// The flash request as a variable of the virtual board's NVRAM store: the
// name, GUID and attributes the utility stores it under (for the tests that
// plant an earlier run's request on a board).
#ifndef TOVRIN_TESTS_SUPPORT_REQUEST_VARIABLE_H
#define TOVRIN_TESTS_SUPPORT_REQUEST_VARIABLE_H

#include <stdint.h>

#include <string>

#include "tests/support/bytes.h"
#include "tests/support/utility_records.h"
#include "vboard/nvram.h"

inline vboard::NvramVariable RequestVariable(const Bytes& data, uint32_t attributes = kRequestAttributes) {
    vboard::NvramVariable v;
    for (const char* c = kRequestName; *c != 0; ++c) v.name.push_back(static_cast<char16_t>(*c));
    v.guid = kRequestGuid;
    v.attributes = attributes;
    v.data = data;
    return v;
}

// The request variable a store holds, or null.
inline const vboard::NvramVariable* FindRequest(const vboard::NvramStore& nvram) {
    return nvram.Find(std::string(kRequestName), kRequestGuid);
}

#endif
