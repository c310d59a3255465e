// Fuzz target: String, driven by a byte-coded program of operations on four
// registers; after every step each register must still be a sound String,
// and the searches, cuts and trims agree with a plain model of their rules.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <sstream>
#include <string>

#include "tests/fuzz/fuzz_input.h"
#include "text/string.h"
#include "text/string_stream.h"

namespace {

constexpr int kRegisters = 4;
// Keeps one input's run short: an operation is O(length) at worst.
constexpr int kMaxSteps = 256;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The searches compare every position with the whole pattern: two Strings of
// the 32 K limit would take seconds. The utility's own texts are paths and
// arguments, far shorter; the fuzzer searches only where the work is small.
bool SmallSearch(const String& a, const String& b) {
    return static_cast<int32_t>(a.Length()) * (static_cast<int32_t>(b.Length()) + 1) <= (1 << 20);
}

// The text as the operations see it: the characters before the NUL.
std::string TextOf(const String& s) { return std::string(s.CStr()); }

void CheckSound(const String& s) {
    FUZZ_CHECK(s.Length() >= 0);
    FUZZ_CHECK(s.CStr() != nullptr);
    // Every buffer holds Length + 1 bytes with a NUL at the end at the
    // latest, so the text never runs past the stored length.
    FUZZ_CHECK(s.TextLength() <= s.Length());
    FUZZ_CHECK(static_cast<size_t>(s.TextLength()) == strlen(s.CStr()));
    FUZZ_CHECK(s.IsEmpty() == (s.Length() == 0 || s.CStr()[0] == 0));
}

// Find as its rule reads: the first p in 1..Length at which the text from p
// (the empty text past its end) agrees with sub over sub's stored length.
int16_t ModelFind(const String& s, const String& sub) {
    std::string text = TextOf(s);
    for (int32_t p = 1; p <= s.Length(); ++p) {
        const char* tail = static_cast<size_t>(p - 1) < text.size() ? text.c_str() + (p - 1) : "";
        if (strncmp(tail, sub.CStr(), static_cast<size_t>(sub.Length())) == 0) return static_cast<int16_t>(p);
    }
    return 0;
}

void CheckFind(const String& s, const String& sub) {
    FUZZ_CHECK(s.Find(sub) == ModelFind(s, sub));
    int16_t last = s.FindLast(sub);
    // FindLast sums positions on a shrinking copy of the text alone.
    FUZZ_CHECK(last >= 0 && last <= s.TextLength());
}

void CheckDelete(String s, int16_t pos, int16_t count) {
    if (count < 0) return;  // the rule is for counts that are not negative
    std::string before = TextOf(s);
    int16_t length = s.Length();
    s.Delete(pos, count);
    CheckSound(s);
    if (pos < 1 || pos > length) {
        FUZZ_CHECK(s.Length() == length);
        FUZZ_CHECK(TextOf(s) == before);
        return;
    }
    int32_t removed = count;
    if (removed > length - pos + 1) removed = length - pos + 1;
    FUZZ_CHECK(s.Length() == length - removed);
    // The characters after the cut move down. Bytes behind an early NUL
    // (a CharAt write past the text) move with them, so the text is only
    // predictable when it fills the stored length.
    if (before.size() == static_cast<size_t>(length)) {
        std::string expected = before.substr(0, static_cast<size_t>(pos - 1));
        size_t from = static_cast<size_t>(pos - 1 + removed);
        if (from < before.size()) expected += before.substr(from);
        FUZZ_CHECK(TextOf(s) == expected);
    }
}

void CheckTrims(const String& s) {
    String left = s.TrimLeft();
    String right = s.TrimRight();
    String both = s.Trim();
    CheckSound(left);
    CheckSound(right);
    CheckSound(both);
    std::string text = TextOf(s);
    size_t first = 0;
    while (first < text.size() && IsBlank(text[first])) ++first;
    size_t end = text.size();
    while (end > 0 && IsBlank(text[end - 1])) --end;
    FUZZ_CHECK(TextOf(right) == text.substr(0, end));
    FUZZ_CHECK(right.Length() == static_cast<int16_t>(end));
    std::string trimmed = first < end ? text.substr(first, end - first) : std::string();
    FUZZ_CHECK(TextOf(both) == trimmed);
    FUZZ_CHECK(both.Length() == both.TextLength());
    FUZZ_CHECK(TextOf(left) == text.substr(first));
    FUZZ_CHECK(left.Length() == s.Length() - static_cast<int16_t>(first));
}

void CheckCase(const String& s) {
    String upper = s.ToUpper();
    String lower = s.ToLower();
    CheckSound(upper);
    CheckSound(lower);
    FUZZ_CHECK(upper.Length() == s.Length());
    FUZZ_CHECK(lower.Length() == s.Length());
    std::string text = TextOf(s);
    std::string up = TextOf(upper);
    FUZZ_CHECK(up.size() == text.size());
    for (size_t i = 0; i < text.size() && i < up.size(); ++i) {
        char c = text[i];
        char expected = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
        FUZZ_CHECK(up[i] == expected);
    }
    FUZZ_CHECK(s.EqualsNoCase(upper) == upper.EqualsNoCase(s));
}

String FromInput(FuzzInput& in) {
    std::string text = in.ShortText();
    switch (in.U8() % 4) {
    case 0:
        return String(text.c_str());
    case 1:
        return String(text.c_str(), static_cast<int16_t>(in.U16() % 1024));
    case 2:
        return String::WithCapacity(static_cast<int16_t>(in.U16()));
    default:
        return String(static_cast<char>(in.U8()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    String r[kRegisters];
    for (int step = 0; step < kMaxSteps && !in.Empty(); ++step) {
        uint8_t op = in.U8();
        String& a = r[in.U8() % kRegisters];
        const String& b = r[in.U8() % kRegisters];
        switch (op % 32) {
        case 0:
            a = FromInput(in);
            break;
        case 1:
            a = b;
            break;
        case 2: {
            const String* self = &a;  // self-assignment
            a = *self;
            break;
        }
        case 3: {
            String sum = a + b;
            FUZZ_CHECK(sum.Length() <= String::kMaxLength);
            if (static_cast<int32_t>(a.Length()) + b.Length() <= String::kMaxLength) {
                FUZZ_CHECK(sum.Length() == a.Length() + b.Length());
            }
            a = sum;
            break;
        }
        case 4:
            if (SmallSearch(a, b)) CheckFind(a, b);
            break;
        case 5:
            CheckDelete(a, static_cast<int16_t>(in.U16()), static_cast<int16_t>(in.U16()));
            break;
        case 6:
            a.Delete(static_cast<int16_t>(in.U16()), static_cast<int16_t>(in.U16()));
            break;
        case 7: {
            if (!SmallSearch(a, b)) break;
            String source(a);
            String separator(b);
            String dflt("default");
            String after = String::AfterFirst(source, separator, dflt);
            CheckSound(after);
            CheckSound(source);
            a = after;
            break;
        }
        case 8:
            if (SmallSearch(a, b)) a = String::BeforeLast(a, b, String("none"));
            break;
        case 9:
            CheckTrims(a);
            break;
        case 10:
            CheckCase(a);
            break;
        case 11:
            a = a.Mid(static_cast<int16_t>(in.U16()), static_cast<int16_t>(in.U16() % 2048));
            break;
        case 12:
            a.Resize(static_cast<int16_t>(in.U16() % 4096));
            break;
        case 13: {
            String copy = a.Append(b);
            CheckSound(copy);
            break;
        }
        case 14:
            a = a.AfterChar(static_cast<char>(in.U8()), b);
            break;
        case 15:
            a = a.AfterLastChar(static_cast<char>(in.U8()), b);
            break;
        case 16:
            a = a.FirstToken(static_cast<char>(in.U8()), b);
            break;
        case 17:
            a = a.Between(static_cast<char>(in.U8()), static_cast<char>(in.U8()));
            break;
        case 18:
            a = (in.U8() & 1) ? a.BetweenQuotes() : a.BetweenAngles();
            break;
        case 19: {
            (void)a.ToULong();
            (void)a.ToNumber(in.U32());
            (void)a.ToReal();
            (void)a.ToReal(1.5f);
            break;
        }
        case 20:
            a = String::NormalizeHex(a);
            break;
        case 21: {
            bool equal = a == b;
            FUZZ_CHECK(equal == (b == a));
            FUZZ_CHECK(equal != (a != b));
            if (equal) FUZZ_CHECK(a.Length() == b.Length());
            FUZZ_CHECK((a < b) + (a > b) + (a <= b && a >= b) == 1);
            break;
        }
        case 22: {
            String formatted = String::Format("%s|%s", a.CStr(), b.CStr());
            FUZZ_CHECK(formatted.Length() == String::kWorkSize);
            a = formatted;
            break;
        }
        case 23: {
            uint32_t value = in.U32();
            switch (in.U8() % 8) {
            case 0:
                a = String::Dec(value);
                break;
            case 1:
                a = String::Oct(value);
                break;
            case 2:
                a = String::Hex8(value);
                break;
            case 3:
                a = String::HexDigits(value, static_cast<int16_t>(in.U8() % 10));
                break;
            case 4:
                a = String::Bin32(value);
                break;
            case 5:
                a = String::HexDec8(value);
                break;
            case 6:
                a = String(static_cast<int32_t>(value), static_cast<int>(in.U8() % 40));
                break;
            default:
                a = String(static_cast<int16_t>(value), static_cast<int>(in.U8() % 40));
                break;
            }
            break;
        }
        case 24: {
            std::ostringstream out;
            out.width(in.U8() % 16);
            out << a;
            break;
        }
        case 25: {
            std::istringstream source(in.ShortText());
            source >> a;
            break;
        }
        case 26: {
            // Writes through CharAt: in range they change the String, out
            // of range they land on a scratch byte.
            int16_t pos = static_cast<int16_t>(in.U16() % 1100);
            char c = static_cast<char>(in.U8());
            a.CharAt(pos) = c;
            (void)static_cast<const String&>(b).CharAt(pos);
            break;
        }
        case 27:
            if (SmallSearch(a, b)) a = a.BeforeFirst(b, String("none"));
            break;
        case 28:
            if (SmallSearch(a, b)) (void)a.FindNoCase(b);
            break;
        case 29:
            a = String(a.CStr(), static_cast<int16_t>(in.U16()));
            break;
        case 30:
            a = String::WithCapacity(static_cast<int16_t>(in.U16() % 4096));
            break;
        default: {
            String copy(a);
            FUZZ_CHECK(copy == a);
            break;
        }
        }
        for (const String& s : r) CheckSound(s);
    }
    return 0;
}
