// String: storage, access, assignment, searching, cutting, trimming, case and
// comparison.
#include "text/string.h"

#include <new>
#include <string.h>

namespace {

const char kEmptyText[] = "";

// What CharAt hands out for a position outside the String: a write there
// lands in no String's buffer.
char gScratchChar = '\0';

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

char UpperOf(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

char LowerOf(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Characters before the NUL, counted no further than `limit`.
int16_t BoundedLength(const char* p, int16_t limit) {
    int16_t n = 0;
    while (n < limit && p[n] != '\0') {
        ++n;
    }
    return n;
}

int16_t ClampLength(int32_t n) {
    if (n < 0) {
        return 0;
    }
    return n > String::kMaxLength ? String::kMaxLength : static_cast<int16_t>(n);
}

// strncmp over at most n characters (unsigned bytes, stopping where both
// end), optionally with letters folded to upper case.
int CompareN(const char* a, const char* b, int32_t n, bool foldCase) {
    for (int32_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(foldCase ? UpperOf(a[i]) : a[i]);
        unsigned char cb = static_cast<unsigned char>(foldCase ? UpperOf(b[i]) : b[i]);
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        if (ca == 0) {
            return 0;
        }
    }
    return 0;
}

// First position p in 1..length where the text from p agrees with the
// pattern over patternLength characters; a position past the end of the
// text has the empty text after it.
int16_t SearchFirst(const char* text, int16_t length, const char* pattern, int16_t patternLength, bool foldCase) {
    int16_t textLength = BoundedLength(text, length);
    for (int32_t p = 1; p <= length; ++p) {
        bool pastEnd = p - 1 >= textLength;
        const char* at = pastEnd ? kEmptyText : text + (p - 1);
        if (CompareN(at, pattern, patternLength, foldCase) == 0) {
            return static_cast<int16_t>(p);
        }
        if (pastEnd) {
            break;  // every later position has the same empty text
        }
    }
    return 0;
}

// Bound of the token operations: their work buffer holds 511 characters.
const int16_t kTokenLimit = String::kWorkSize - 1;

// Index of c in text[from..n), or -1.
int16_t IndexOfChar(const char* text, int16_t from, int16_t n, char c) {
    for (int16_t i = from; i < n; ++i) {
        if (text[i] == c) {
            return i;
        }
    }
    return -1;
}

// The first run of characters other than c in text[from..n), as strtok
// finds it; false when there is none.
bool TokenRange(const char* text, int16_t from, int16_t n, char c, int16_t& start, int16_t& count) {
    int16_t i = from;
    if (c != '\0') {
        while (i < n && text[i] == c) {
            ++i;
        }
    }
    if (i >= n) {
        return false;
    }
    int16_t end = (c == '\0') ? -1 : IndexOfChar(text, i, n, c);
    start = i;
    count = static_cast<int16_t>((end < 0 ? n : end) - i);
    return true;
}

}  // namespace

// ---- Construction and lifetime ---------------------------------------------

String::String() : text(nullptr), length(0) {}

String::String(const char* source) : text(nullptr), length(0) {
    if (source == nullptr || source[0] == '\0') {
        return;
    }
    int16_t n = BoundedLength(source, kMaxLength);
    if (Allocate(n)) {
        memcpy(text, source, static_cast<size_t>(n));
    }
}

String::String(const char* source, int16_t count) : text(nullptr), length(0) {
    if (!Allocate(count < 0 ? 0 : count)) {
        return;
    }
    if (source != nullptr) {
        memcpy(text, source, static_cast<size_t>(BoundedLength(source, length)));
    }
}

String::String(char c) : text(nullptr), length(0) {
    if (Allocate(1)) {
        text[0] = c;
    }
}

String::String(const String& other) : text(nullptr), length(0) {
    if (other.text == nullptr) {
        return;
    }
    if (Allocate(other.length)) {
        strcpy(text, other.text);
    }
}

String::String(CapacityTag, int16_t capacity) : text(nullptr), length(0) {
    if (capacity > 0) {
        Allocate(capacity);
    }
}

String::~String() { Release(); }

String String::WithCapacity(int16_t capacity) { return String(CapacityTag(), capacity); }

bool String::Allocate(int16_t n) {
    Release();
    if (n < 0) {
        n = 0;
    }
    size_t size = static_cast<size_t>(n) + 1;
    text = new (std::nothrow) char[size];
    if (text == nullptr) {
        return false;
    }
    memset(text, 0, size);
    length = n;
    return true;
}

void String::Release() {
    delete[] text;
    text = nullptr;
    length = 0;
}

// ---- Access -------------------------------------------------------------------

const char* String::CStr() const { return text != nullptr ? text : kEmptyText; }

char& String::CharAt(int16_t pos) {
    if (text == nullptr || pos < 1 || pos > length) {
        gScratchChar = '\0';
        return gScratchChar;
    }
    return text[pos - 1];
}

char String::CharAt(int16_t pos) const {
    if (text == nullptr || pos < 1 || pos > length) {
        return '\0';
    }
    return text[pos - 1];
}

bool String::IsEmpty() const { return length == 0 || text == nullptr || text[0] == '\0'; }

int16_t String::TextLength() const { return text != nullptr ? BoundedLength(text, length) : 0; }

// ---- Assignment and in-place changes ------------------------------------------

String& String::operator=(const String& other) {
    if (this == &other) {
        return *this;
    }
    if (length != other.length || text == nullptr) {
        if (!Allocate(other.length)) {
            return *this;
        }
    }
    // Equal stored lengths reuse the buffer; the source's text never exceeds
    // its stored length, so it fits.
    strcpy(text, other.CStr());
    return *this;
}

String& String::Delete(int16_t pos, int16_t count) {
    if (text == nullptr || pos < 1 || pos > length || count <= 0) {
        return *this;
    }
    int32_t n = count;
    if (n > length - pos + 1) {
        n = length - pos + 1;
    }
    int32_t from = pos - 1 + n;
    // Everything from pos + count through the buffer's final NUL moves down.
    memmove(text + (pos - 1), text + from, static_cast<size_t>(length - from + 1));
    length = static_cast<int16_t>(length - n);
    return *this;
}

void String::Resize(int16_t n) {
    if (n < 0) {
        n = 0;
    }
    if (n == length) {
        return;
    }
    if (n == 0) {
        Release();
        return;
    }
    if (n < length) {
        text[n] = '\0';
        length = n;
        return;
    }
    char* old = text;
    int16_t oldLength = length;
    text = nullptr;
    if (Allocate(n) && old != nullptr) {
        memcpy(text, old, static_cast<size_t>(oldLength));
    }
    delete[] old;
}

String String::Append(const String& other) {
    int16_t total = ClampLength(static_cast<int32_t>(length) + other.length);
    size_t size = static_cast<size_t>(total) + 1;
    char* grown = new (std::nothrow) char[size];
    if (grown == nullptr) {
        Release();
        return String();
    }
    memset(grown, 0, size);
    int16_t own = TextLength();
    memcpy(grown, CStr(), static_cast<size_t>(own));
    const char* tail = other.CStr();
    memcpy(grown + own, tail, static_cast<size_t>(BoundedLength(tail, static_cast<int16_t>(total - own))));
    delete[] text;
    text = grown;
    length = total;
    return *this;
}

// ---- Searching -------------------------------------------------------------------

int16_t String::Find(const String& sub) const { return SearchFirst(CStr(), length, sub.CStr(), sub.length, false); }

int16_t String::FindNoCase(const String& sub) const {
    return SearchFirst(CStr(), length, sub.CStr(), sub.length, true);
}

// Summing the Find positions on a copy that loses its first q characters
// after each hit lands on the last matching position of the text; scanning
// backwards gives that position directly.
int16_t String::FindLast(const String& sub) const {
    const char* t = CStr();
    for (int16_t p = TextLength(); p >= 1; --p) {
        if (CompareN(t + (p - 1), sub.CStr(), sub.length, false) == 0) {
            return p;
        }
    }
    return 0;
}

// ---- Cutting -----------------------------------------------------------------------

String String::AfterFirst(String& source, String sep, String dflt) {
    int16_t p = source.FindNoCase(sep);
    if (p == 0) {
        return dflt;
    }
    source.Delete(1, ClampLength(static_cast<int32_t>(p) + sep.length - 1));
    return source;
}

String String::BeforeLast(const String& source, String sep, String dflt) {
    String working(source.CStr());
    int16_t p = working.FindLast(sep);
    if (p == 0) {
        return dflt;
    }
    working.Delete(p, static_cast<int16_t>(working.length - p + 1));
    return working;
}

String String::BeforeFirst(String sep, String d) const {
    int16_t p = FindNoCase(sep);
    if (p == 0) {
        return d;
    }
    return String(CStr(), static_cast<int16_t>(p - 1));
}

String String::Mid(int16_t pos, int16_t count) const {
    // A start outside the buffer reads as the empty text.
    const char* start = (text != nullptr && pos >= 1 && pos <= length) ? text + (pos - 1) : kEmptyText;
    return String(start, count);
}

String String::AfterChar(char c, String d) const {
    const char* t = CStr();
    int16_t n = BoundedLength(t, kTokenLimit);
    if (c == '\0') {
        return String();  // found at the end: nothing follows it
    }
    int16_t i = IndexOfChar(t, 0, n, c);
    if (i < 0) {
        return d;
    }
    return String(t + i + 1, static_cast<int16_t>(n - i - 1));
}

String String::AfterLastChar(char c, String d) const {
    const char* t = CStr();
    int16_t n = BoundedLength(t, kTokenLimit);
    if (c == '\0') {
        return d;
    }
    int16_t last = -1;
    int16_t i = IndexOfChar(t, 0, n, c);
    // Step on while something follows the delimiter.
    while (i >= 0 && i + 1 < n) {
        last = i;
        i = IndexOfChar(t, static_cast<int16_t>(i + 1), n, c);
    }
    if (last < 0) {
        return d;
    }
    return String(t + last + 1, static_cast<int16_t>(n - last - 1));
}

String String::FirstToken(char c, String d) const {
    const char* t = CStr();
    int16_t n = BoundedLength(t, kTokenLimit);
    int16_t start = 0;
    int16_t count = 0;
    if (!TokenRange(t, 0, n, c, start, count)) {
        return d;
    }
    return String(t + start, count);
}

String String::Between(char opening, char closing) const {
    const char* t = CStr();
    int16_t n = BoundedLength(t, kTokenLimit);
    int16_t i = (opening == '\0') ? -1 : IndexOfChar(t, 0, n, opening);
    int16_t start = 0;
    int16_t count = 0;
    if (i < 0 || !TokenRange(t, static_cast<int16_t>(i + 1), n, closing, start, count)) {
        return String();
    }
    return String(t + start, count);
}

String String::BetweenQuotes() const { return Between('"', '"'); }

String String::BetweenAngles() const { return Between('<', '>'); }

// ---- Trimming and case ---------------------------------------------------------------

String String::TrimLeft() const {
    const char* t = CStr();
    int16_t remaining = length;
    while (remaining > 0 && IsBlank(*t)) {
        ++t;
        --remaining;
    }
    return String(t, remaining);
}

String String::TrimRight() const {
    const char* t = CStr();
    int16_t n = TextLength();
    while (n > 0 && IsBlank(t[n - 1])) {
        --n;
    }
    return String(t, n);
}

String String::Trim() const { return TrimLeft().TrimRight(); }

String String::ToUpper() const {
    String result(CapacityTag(), length);
    if (result.text != nullptr) {
        for (int16_t i = 0; i < length; ++i) {
            result.text[i] = UpperOf(text[i]);
        }
    }
    return result;
}

String String::ToLower() const {
    String result(CapacityTag(), length);
    if (result.text != nullptr) {
        for (int16_t i = 0; i < length; ++i) {
            result.text[i] = LowerOf(text[i]);
        }
    }
    return result;
}

// ---- Comparison ------------------------------------------------------------------------

bool String::EqualsNoCase(const String& other) const {
    return length == other.length && CompareN(CStr(), other.CStr(), length, true) == 0;
}

String operator+(const String& a, const String& b) {
    String sum = String::WithCapacity(ClampLength(static_cast<int32_t>(a.Length()) + b.Length()));
    if (sum.Length() == 0) {
        return sum;
    }
    // Both texts land in the capacity buffer, cut at its end.
    int16_t n = BoundedLength(a.CStr(), sum.Length());
    char* out = &sum.CharAt(1);
    memcpy(out, a.CStr(), static_cast<size_t>(n));
    const char* tail = b.CStr();
    memcpy(out + n, tail, static_cast<size_t>(BoundedLength(tail, static_cast<int16_t>(sum.Length() - n))));
    return sum;
}

bool operator==(const String& a, const String& b) {
    return a.Length() == b.Length() && CompareN(a.CStr(), b.CStr(), a.Length(), false) == 0;
}

bool operator!=(const String& a, const String& b) { return !(a == b); }

bool operator<(const String& a, const String& b) { return strcmp(a.CStr(), b.CStr()) < 0; }

bool operator>(const String& a, const String& b) { return strcmp(a.CStr(), b.CStr()) > 0; }

bool operator<=(const String& a, const String& b) { return strcmp(a.CStr(), b.CStr()) <= 0; }

bool operator>=(const String& a, const String& b) { return strcmp(a.CStr(), b.CStr()) >= 0; }
