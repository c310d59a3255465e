// printf-style formatting of the DOS runtime: flags - + space # 0, width and
// precision (digits or *), lengths hh h l ll z j t, conversions d i u o x X c
// s p %. There is no floating point.
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

namespace {

// Where formatted characters go: a bounded buffer or a FILE (through a small
// chunk, so that an unbuffered stream gets few writes).
struct Sink {
    // Used only when file is null; FormatToFile sets it to null and capacity to 0.
    char* buffer;
    size_t capacity;  // buffer: bytes for characters, the NUL excluded
    FILE* file;
    char chunk[64];
    // Characters waiting in chunk. Put writes them out only when the chunk is full and another
    // character arrives, so FormatToFile has to write the rest at the end.
    size_t chunkUsed;
    // Also the write position in buffer as long as it is below capacity.
    size_t total;  // characters produced, stored or not
};

// Both targets add the full n to total, so the count returned to the caller is the length of the
// whole text even when the buffer cuts it short.
void Put(Sink& sink, const char* s, size_t n) {
    if (sink.file != nullptr) {
        for (size_t i = 0; i < n; ++i) {
            if (sink.chunkUsed == sizeof sink.chunk) {
                fwrite(sink.chunk, 1, sink.chunkUsed, sink.file);
                sink.chunkUsed = 0;
            }
            sink.chunk[sink.chunkUsed++] = s[i];
        }
    } else if (sink.total < sink.capacity) {
        // With capacity 9 and total 7, five more characters find room for 2: two are copied, total
        // becomes 12, and later calls store nothing.
        size_t room = sink.capacity - sink.total;
        memcpy(sink.buffer + sink.total, s, n < room ? n : room);
    }
    sink.total += n;
}

// A zero or negative n writes nothing, so callers pass computed padding without checking it.
void PutRepeated(Sink& sink, char c, long n) {
    for (; n > 0; --n) {
        Put(sink, &c, 1);
    }
}

enum : unsigned {
    kLeft = 1,
    kPlus = 2,
    kSpace = 4,
    kAlternate = 8,
    kZero = 16,
};

// One field: sign/prefix, zero padding up to the precision, digits, blanks
// or zeros up to the width.
void PutField(Sink& sink, unsigned flags, long width, const char* prefix, size_t prefixLength, long zeros,
              const char* body, size_t bodyLength) {
    long length = static_cast<long>(prefixLength) + zeros + static_cast<long>(bodyLength);
    long pad = width > length ? width - length : 0;
    // Blanks go before the prefix but padding zeros after it: -42 with "%5d" gives two blanks and
    // "-42", with "%05d" it gives "-0042". kLeft overrides kZero, and its blanks come last.
    if ((flags & (kLeft | kZero)) == 0) {
        PutRepeated(sink, ' ', pad);
    }
    Put(sink, prefix, prefixLength);
    if ((flags & (kLeft | kZero)) == kZero) {
        PutRepeated(sink, '0', pad);
    }
    PutRepeated(sink, '0', zeros);
    Put(sink, body, bodyLength);
    if ((flags & kLeft) != 0) {
        PutRepeated(sink, ' ', pad);
    }
}

// Digits of value in base 8, 10 or 16 at the end of out; returns their start.
char* Digits(unsigned long long value, unsigned base, bool upper, char* end) {
    // The digits are produced from the lowest up, so they are stored backwards from end, without a
    // NUL. The value 0 yields no digits at all: the result equals end, and Format decides whether
    // a zero is shown.
    const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char* p = end;
    if (value >> 32 == 0) {
        // The common case without the 64-bit division helpers.
        unsigned long v = static_cast<unsigned long>(value);
        while (v != 0) {
            *--p = set[v % base];
            v /= base;
        }
    } else {
        while (value != 0) {
            *--p = set[value % base];
            value /= base;
        }
    }
    return p;
}

// Each pass handles either a run of plain text or one conversion, and leaves f on its last
// character so that the loop's ++f steps to the next.
int Format(Sink& sink, const char* format, va_list args) {
    for (const char* f = format; *f != '\0'; ++f) {
        if (*f != '%') {
            // Plain text up to the next % goes to Put in one piece.
            const char* run = f;
            while (f[1] != '\0' && f[1] != '%') {
                ++f;
            }
            Put(sink, run, static_cast<size_t>(f - run + 1));
            continue;
        }
        ++f;
        unsigned flags = 0;
        for (;; ++f) {
            if (*f == '-') {
                flags |= kLeft;
            } else if (*f == '+') {
                flags |= kPlus;
            } else if (*f == ' ') {
                flags |= kSpace;
            } else if (*f == '#') {
                flags |= kAlternate;
            } else if (*f == '0') {
                flags |= kZero;
            } else {
                break;
            }
        }
        long width = 0;
        if (*f == '*') {
            width = va_arg(args, int);
            // A negative width passed for * means left alignment with the positive width.
            if (width < 0) {
                flags |= kLeft;
                width = -width;
            }
            ++f;
        } else {
            while (*f >= '0' && *f <= '9') {
                width = width * 10 + (*f++ - '0');
            }
        }
        // -1 stands for no precision given. A lone "." gives 0, and a negative value passed for *
        // acts like none.
        long precision = -1;
        if (*f == '.') {
            ++f;
            precision = 0;
            if (*f == '*') {
                precision = va_arg(args, int);
                ++f;
            } else {
                while (*f >= '0' && *f <= '9') {
                    precision = precision * 10 + (*f++ - '0');
                }
            }
        }
        int longs = 0;  // 0: int, 1: long, 2: long long
        bool narrow = false, narrowest = false;
        for (;; ++f) {
            if (*f == 'l') {
                ++longs;
            } else if (*f == 'h') {
                // The first h sets only narrow; the second finds narrow already set and so sets
                // narrowest.
                narrowest = narrow;
                narrow = true;
            } else if (*f == 'z' || *f == 'j' || *f == 't' || *f == 'L') {
                // j reads a 64-bit argument; size_t and ptrdiff_t have the size of a long here, so
                // z and t read one.
                longs = *f == 'j' ? 2 : 1;
            } else {
                break;
            }
        }
        char conversion = *f;
        // The format ended inside a conversion. Leaving here keeps the loop's ++f from stepping
        // over the NUL.
        if (conversion == '\0') {
            break;
        }
        // The longest number is a 64-bit value in octal, 22 digits; sign, prefix and padding are
        // never stored here.
        char digits[24];
        char* end = digits + sizeof digits;
        switch (conversion) {
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X':
        case 'p': {
            unsigned long long value;
            bool negative = false;
            if (conversion == 'p') {
                value = reinterpret_cast<uintptr_t>(va_arg(args, void*));
                // Pointers print as upper-case hexadecimal with at least four digits: 0x1A2
                // becomes "01A2".
                precision = 4;
                conversion = 'X';
            } else if (conversion == 'd' || conversion == 'i') {
                long long v = longs >= 2   ? va_arg(args, long long)
                              : longs == 1 ? va_arg(args, long)
                                           : va_arg(args, int);
                // Variadic arguments narrower than int arrive as int, so the value is read as int
                // first and cut to its own type here: 300 with "%hhd" prints 44.
                if (narrowest) {
                    v = static_cast<signed char>(v);
                } else if (narrow) {
                    v = static_cast<short>(v);
                }
                negative = v < 0;
                // Negating in unsigned arithmetic also works for the smallest long long, whose
                // magnitude has no signed counterpart.
                value = negative ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
            } else {
                value = longs >= 2   ? va_arg(args, unsigned long long)
                        : longs == 1 ? va_arg(args, unsigned long)
                                     : va_arg(args, unsigned);
                if (narrowest) {
                    value = static_cast<unsigned char>(value);
                } else if (narrow) {
                    value = static_cast<unsigned short>(value);
                }
            }
            unsigned base = conversion == 'o' ? 8 : (conversion == 'x' || conversion == 'X') ? 16 : 10;
            char* start = Digits(value, base, conversion == 'X', end);
            long count = static_cast<long>(end - start);
            char prefix[2];
            size_t prefixLength = 0;
            if (negative) {
                prefix[prefixLength++] = '-';
            } else if (base == 10 && (conversion == 'd' || conversion == 'i')) {
                if ((flags & kPlus) != 0) {
                    prefix[prefixLength++] = '+';
                } else if ((flags & kSpace) != 0) {
                    prefix[prefixLength++] = ' ';
                }
            }
            // The value 0 gets no prefix. The conversion character itself supplies the x or X.
            if ((flags & kAlternate) != 0 && base == 16 && value != 0) {
                prefix[prefixLength++] = '0';
                prefix[prefixLength++] = conversion;
            }
            long zeros = 0;
            // A given precision switches off zero padding to the width. 42 with "%.5d" has count 2
            // and gets 3 zeros, "00042"; 0 with "%.0d" prints no digit.
            if (precision >= 0) {
                flags &= ~kZero;
                zeros = precision > count ? precision - count : 0;
            } else if (count == 0) {
                zeros = 1;  // the value 0 with the default precision
            }
            // The alternate octal form needs a leading 0: 8 with "%#o" becomes "010". With count
            // 0, start equals end, one past the array, so count is tested before *start is read.
            if ((flags & kAlternate) != 0 && base == 8 && zeros == 0 && (count == 0 || *start != '0')) {
                zeros = 1;
            }
            PutField(sink, flags, width, prefix, prefixLength, zeros, start, static_cast<size_t>(count));
            break;
        }
        case 'c': {
            char c = static_cast<char>(va_arg(args, int));
            // The length is passed as 1, so a NUL character is output like any other. The zero
            // flag is dropped, as it is for strings.
            PutField(sink, flags & ~kZero, width, nullptr, 0, 0, &c, 1);
            break;
        }
        case 's': {
            const char* s = va_arg(args, const char*);
            if (s == nullptr) {
                s = "(null)";
            }
            // A precision caps the length: "abcdef" with "%.3s" prints "abc".
            size_t n = 0;
            while (s[n] != '\0' && (precision < 0 || static_cast<long>(n) < precision)) {
                ++n;
            }
            PutField(sink, flags & ~kZero, width, nullptr, 0, 0, s, n);
            break;
        }
        case '%':
            Put(sink, "%", 1);
            break;
        default:
            // An unknown conversion is copied as it stands.
            Put(sink, f - 1, 2);
            break;
        }
    }
    return static_cast<int>(sink.total);
}

// The result counts characters before the FILE layer, so a line feed counts as one even where a
// text mode stream writes two bytes.
int FormatToFile(FILE* file, const char* format, va_list args) {
    Sink sink;
    sink.buffer = nullptr;
    sink.capacity = 0;
    sink.file = file;
    sink.chunkUsed = 0;
    sink.total = 0;
    int n = Format(sink, format, args);
    if (sink.chunkUsed > 0) {
        fwrite(sink.chunk, 1, sink.chunkUsed, file);
    }
    return n;
}

}  // namespace

extern "C" {

// With size 0 nothing is stored and out is never touched, so it may be null; the result is still
// the full length.
int vsnprintf(char* out, size_t size, const char* format, va_list args) {
    Sink sink;
    sink.buffer = out;
    sink.capacity = size > 0 ? size - 1 : 0;
    sink.file = nullptr;
    sink.chunkUsed = 0;
    sink.total = 0;
    int n = Format(sink, format, args);
    if (size > 0) {
        // For size 8 and a text of 10 characters, capacity is 7: seven are stored, the NUL goes to
        // out[7] and 10 is returned. A result of size or more therefore means the text was cut.
        out[sink.total < sink.capacity ? sink.total : sink.capacity] = '\0';
    }
    return n;
}

// The caller gives no size, so out must have room for the whole text and its NUL.
int vsprintf(char* out, const char* format, va_list args) { return vsnprintf(out, 0x7FFF, format, args); }

int snprintf(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnprintf(out, size, format, args);
    va_end(args);
    return n;
}

int sprintf(char* out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsprintf(out, format, args);
    va_end(args);
    return n;
}

int vfprintf(FILE* f, const char* format, va_list args) { return FormatToFile(f, format, args); }

int vprintf(const char* format, va_list args) { return FormatToFile(stdout, format, args); }

int fprintf(FILE* f, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = FormatToFile(f, format, args);
    va_end(args);
    return n;
}

int printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = FormatToFile(stdout, format, args);
    va_end(args);
    return n;
}

}  // extern "C"
