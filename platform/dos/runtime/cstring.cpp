// Memory and string functions of the DOS runtime. The block moves use the
// string instructions with 32-bit address size (ESI, EDI, ECX), which gcc's
// own 16-bit expansions do not.
#include <string.h>

extern "C" {

void* memcpy(void* dest, const void* src, size_t n) {
    void* d = dest;
    asm volatile("addr32 rep movsb" : "+D"(d), "+S"(src), "+c"(n) : : "memory");
    return dest;
}

void* memmove(void* dest, const void* src, size_t n) {
    const char* s = static_cast<const char*>(src);
    char* d = static_cast<char*>(dest);
    if (d <= s || d >= s + n) {
        return memcpy(dest, src, n);
    }
    // Overlapping with the destination above: copy from the end down.
    s += n - 1;
    d += n - 1;
    asm volatile("std\n\taddr32 rep movsb\n\tcld" : "+D"(d), "+S"(s), "+c"(n) : : "memory");
    return dest;
}

void* memset(void* dest, int c, size_t n) {
    void* d = dest;
    asm volatile("addr32 rep stosb" : "+D"(d), "+c"(n) : "a"(c) : "memory");
    return dest;
}

// The compare and search loops run as one string instruction each: far
// fewer instructions per byte than a loop of loads and compares.
int memcmp(const void* a, const void* b, size_t n) {
    if (n == 0) {
        return 0;
    }
    const unsigned char* x = static_cast<const unsigned char*>(a);
    const unsigned char* y = static_cast<const unsigned char*>(b);
    bool same;
    asm volatile("addr32 repe cmpsb" : "=@ccz"(same), "+S"(x), "+D"(y), "+c"(n) : : "memory");
    if (same) {
        return 0;
    }
    // Both pointers stand one past the first byte that differs.
    return x[-1] < y[-1] ? -1 : 1;
}

void* memchr(const void* s, int c, size_t n) {
    if (n == 0) {
        return nullptr;
    }
    const unsigned char* p = static_cast<const unsigned char*>(s);
    bool found;
    asm volatile("addr32 repne scasb" : "=@ccz"(found), "+D"(p), "+c"(n) : "a"(c) : "memory");
    // EDI stands one past the byte that matched.
    return found ? const_cast<unsigned char*>(p - 1) : nullptr;
}

size_t strlen(const char* s) {
    size_t n = 0;
    while (s[n] != '\0') {
        ++n;
    }
    return n;
}

int strcmp(const char* a, const char* b) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    while (*x != '\0' && *x == *y) {
        ++x;
        ++y;
    }
    return *x == *y ? 0 : (*x < *y ? -1 : 1);
}

int strncmp(const char* a, const char* b, size_t n) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (; n > 0; --n, ++x, ++y) {
        if (*x != *y) {
            return *x < *y ? -1 : 1;
        }
        if (*x == '\0') {
            break;
        }
    }
    return 0;
}

char* strcpy(char* dest, const char* src) { return static_cast<char*>(memcpy(dest, src, strlen(src) + 1)); }

char* strncpy(char* dest, const char* src, size_t n) {
    size_t i = 0;
    for (; i < n && src[i] != '\0'; ++i) {
        dest[i] = src[i];
    }
    for (; i < n; ++i) {
        dest[i] = '\0';
    }
    return dest;
}

char* strchr(const char* s, int c) {
    for (;; ++s) {
        if (*s == static_cast<char>(c)) {
            return const_cast<char*>(s);
        }
        if (*s == '\0') {
            return nullptr;
        }
    }
}

char* strrchr(const char* s, int c) {
    const char* found = nullptr;
    for (;; ++s) {
        if (*s == static_cast<char>(c)) {
            found = s;
        }
        if (*s == '\0') {
            return const_cast<char*>(found);
        }
    }
}

char* strstr(const char* haystack, const char* needle) {
    size_t n = strlen(needle);
    for (; *haystack != '\0'; ++haystack) {
        if (strncmp(haystack, needle, n) == 0) {
            return const_cast<char*>(haystack);
        }
    }
    return n == 0 ? const_cast<char*>(haystack) : nullptr;
}

}  // extern "C"
