// Text to number conversion of the DOS runtime: strtoul and strtol, as the
// C library defines them (leading blanks, a sign, base 0 choosing decimal,
// "0x" hexadecimal or leading-zero octal, saturation on overflow).
#include <stdint.h>
#include <stdlib.h>

namespace {

constexpr unsigned long kMax = 0xFFFFFFFFul;

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int DigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 10;
    }
    return 99;
}

// The magnitude, saturated at kMax; negative tells a leading '-'. `end` is
// where the number stops, or the text itself when there is none.
unsigned long Parse(const char* text, char** end, int base, bool& negative, bool& overflow) {
    const char* p = text;
    while (IsSpace(*p)) {
        ++p;
    }
    negative = false;
    overflow = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // "0x" counts as a prefix only when a hex digit follows it.
    if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = p[0] == '0' ? 8 : 10;
    }
    if (base < 2 || base > 36) {
        if (end != nullptr) {
            *end = const_cast<char*>(text);
        }
        return 0;
    }
    const char* digits = p;
    unsigned long value = 0;
    for (; DigitValue(*p) < base; ++p) {
        unsigned long digit = static_cast<unsigned long>(DigitValue(*p));
        if (value > (kMax - digit) / static_cast<unsigned long>(base)) {
            overflow = true;
            value = kMax;
        } else if (!overflow) {
            value = value * static_cast<unsigned long>(base) + digit;
        }
    }
    if (end != nullptr) {
        *end = const_cast<char*>(p == digits ? text : p);
    }
    return value;
}

}  // namespace

extern "C" {

unsigned long strtoul(const char* text, char** end, int base) {
    bool negative, overflow;
    unsigned long value = Parse(text, end, base, negative, overflow);
    if (overflow) {
        return kMax;
    }
    return negative ? 0ul - value : value;
}

long strtol(const char* text, char** end, int base) {
    bool negative, overflow;
    unsigned long value = Parse(text, end, base, negative, overflow);
    if (negative) {
        return overflow || value > 0x80000000ul ? INT32_MIN : static_cast<long>(0ul - value);
    }
    return overflow || value > 0x7FFFFFFFul ? INT32_MAX : static_cast<long>(value);
}

}  // extern "C"
