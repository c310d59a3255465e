// String: formatting, the constructors from numbers, the number-to-text class
// operations and reading numbers from text.
#include "text/string.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>

namespace {

// Room for 32 binary digits, a sign and the NUL.
struct Digits {
    char text[36];
};

// The digits of a magnitude in a radix, upper-case letters, with an optional
// minus sign; the empty text for a radix outside 2..36.
Digits RadixDigits(uint32_t magnitude, int radix, bool minus) {
    Digits d;
    d.text[0] = '\0';
    if (radix < 2 || radix > 36) {
        return d;
    }
    char reversed[33];
    int n = 0;
    do {
        uint32_t digit = magnitude % static_cast<uint32_t>(radix);
        reversed[n++] = static_cast<char>(digit < 10 ? '0' + digit : 'A' + (digit - 10));
        magnitude /= static_cast<uint32_t>(radix);
    } while (magnitude != 0);
    int out = 0;
    if (minus) {
        d.text[out++] = '-';
    }
    while (n > 0) {
        d.text[out++] = reversed[--n];
    }
    d.text[out] = '\0';
    return d;
}

// A short printf-style text, its leading blanks skipped (the "%*lu" forms
// pad on the left).
struct Short {
    char text[40];
};

Short ShortFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

Short ShortFormat(const char* format, ...) {
    Short s;
    va_list args;
    va_start(args, format);
    vsnprintf(s.text, sizeof(s.text), format, args);
    va_end(args);
    return s;
}

const char* SkipBlanks(const char* p) {
    while (*p == ' ' || *p == '\t') {
        ++p;
    }
    return p;
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) { return IsDecimalDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

String BitsOf(uint32_t value, int bits) {
    char out[33];
    for (int i = 0; i < bits; ++i) {
        out[i] = ((value >> (bits - 1 - i)) & 1u) != 0 ? '1' : '0';
    }
    out[bits] = '\0';
    return String(out);
}

}  // namespace

// ---- Constructors from numbers ----------------------------------------------------------

// Only radix 10 shows a sign; other radices print the value's own width
// as unsigned, as itoa and ltoa do.
String::String(int16_t value, int radix)
    : String(RadixDigits(radix == 10 && value < 0 ? static_cast<uint32_t>(-static_cast<int32_t>(value))
                                                  : static_cast<uint16_t>(value),
                         radix, radix == 10 && value < 0)
                 .text) {}

String::String(int32_t value, int radix)
    : String(RadixDigits(radix == 10 && value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value),
                         radix, radix == 10 && value < 0)
                 .text) {}

String::String(uint32_t value, int radix) : String(RadixDigits(value, radix, false).text) {}

// ---- Formatting -------------------------------------------------------------------------------

String String::Format(const char* format, ...) {
    String result(CapacityTag(), kWorkSize);
    if (result.text != nullptr && format != nullptr) {
        va_list args;
        va_start(args, format);
        // Cut at the work buffer's end rather than run past it.
        vsnprintf(result.text, static_cast<size_t>(kWorkSize) + 1, format, args);
        va_end(args);
    }
    return result;
}

String String::Dec(uint32_t value) {
    return String(SkipBlanks(ShortFormat("%*lu", 8, static_cast<unsigned long>(value)).text));
}

String String::Oct(uint32_t value) {
    return String(SkipBlanks(ShortFormat("%*lo", 8, static_cast<unsigned long>(value)).text));
}

String String::Hex2(uint8_t value) { return String(ShortFormat("%.*X", 2, static_cast<unsigned>(value)).text); }

String String::Hex4(uint16_t value) { return String(ShortFormat("%.*X", 4, static_cast<unsigned>(value)).text); }

String String::Hex8(uint32_t value) { return String(ShortFormat("%.*lX", 8, static_cast<unsigned long>(value)).text); }

String String::HexDigits(uint32_t value, int16_t digits) {
    // Through the 512-character work buffer: an oversized count is cut there.
    return String(Format("%.*lX", static_cast<int>(digits), static_cast<unsigned long>(value)).CStr());
}

String String::Bin8(uint8_t value) { return BitsOf(value, 8); }

String String::Bin16(uint16_t value) { return BitsOf(value, 16); }

String String::Bin32(uint32_t value) { return BitsOf(value, 32); }

String String::Hex0x2(uint8_t value) { return String("0x") + Hex2(value); }

String String::Hex0x4(uint16_t value) { return String("0x") + Hex4(value); }

String String::Hex0x8(uint32_t value) { return String("0x") + Hex8(value); }

String String::HexDec2(uint8_t value) { return Hex0x2(value) + String(" (") + Dec(value) + String(")"); }

String String::HexDec4(uint16_t value) { return Hex0x4(value) + String(" (") + Dec(value) + String(")"); }

String String::HexDec8(uint32_t value) { return Hex0x8(value) + String(" (") + Dec(value) + String(")"); }

String String::NormalizeHex(const String& source) {
    String digits = WithCapacity(source.Length());
    int16_t i = 0;
    if (source.Length() >= 2 && source.CharAt(1) == '0' && (source.CharAt(2) == 'x' || source.CharAt(2) == 'X')) {
        i = 2;
    }
    int16_t n = 0;
    for (; i < source.Length(); ++i) {
        char c = source.CharAt(static_cast<int16_t>(i + 1));
        if (c == 'h' || c == 'H') {
            break;
        }
        if (!IsHexDigit(c)) {
            return String();
        }
        digits.CharAt(++n) = c;
    }
    return String("0x") + String(digits.CStr());
}

// ---- Text to number ------------------------------------------------------------------------------

uint32_t String::ToULong() const {
    const char* t = CStr();
    unsigned long value = strtoul(t, nullptr, 0);
    if (sizeof(unsigned long) > 4) {
        // Read as a 32-bit strtoul: a magnitude beyond 32 bits is all ones; a
        // negated one wraps modulo 2^32, which the narrowing below gives.
        const char* p = t;
        while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
            ++p;
        }
        unsigned long magnitude = (*p == '-') ? 0ul - value : value;
        if ((magnitude >> 16 >> 16) != 0) {
            return 0xFFFFFFFFu;
        }
    }
    return static_cast<uint32_t>(value);
}

// The characters checked are all those of the stored length, so a NUL
// inside it (a Format result) makes the text malformed.
uint32_t String::ToNumber(uint32_t dflt) const {
    int16_t n = Length();
    if (n >= 2 && CharAt(1) == '0' && (CharAt(2) == 'x' || CharAt(2) == 'X')) {
        if (n == 2) {
            return dflt;
        }
        for (int16_t pos = 3; pos <= n; ++pos) {
            if (!IsHexDigit(CharAt(pos))) {
                return dflt;
            }
        }
        return ToULong();
    }
    if (n == 0) {
        return dflt;
    }
    for (int16_t pos = 1; pos <= n; ++pos) {
        if (!IsDecimalDigit(CharAt(pos))) {
            return dflt;
        }
    }
    return ToULong();
}
