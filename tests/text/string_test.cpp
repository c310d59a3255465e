// String: stored-length semantics, searching and cutting on DOS paths,
// trimming, case, formatting, number conversions, streams, console output and
// behaviour when the heap is exhausted.
#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "platform/host/machine.h"
#include "platform/host/minimal_machine.h"
#include "text/string.h"
#include "text/string_stream.h"

// Array allocations can be made to fail, to show how a String copes with an
// exhausted heap. The array forms forward to the scalar ones so that new[]
// and delete[] stay paired under any sanitizer.
namespace {
// Shared by the replaced array new below and the heap tests at the end. It must be false whenever
// a test builds a String it wants to keep, since it affects every nothrow new[] in the program
// while set.
bool gFailArrayNew = false;
}

// The only replaced operator that looks at the flag. A nothrow new[] reports failure by returning
// null, so no exception is involved. Scalar allocations, such as those of std::string, do not pass
// through here, so the test messages can still be built while the flag is set.
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    if (gFailArrayNew) {
        return nullptr;
    }
    return ::operator new(size, tag);
}
// Ignores the flag, because callers of this form expect std::bad_alloc and never a null result.
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete[](void* p) noexcept { ::operator delete(p); }
// The compiler may pick the sized form for a delete[] expression, so it has to be replaced along
// with the unsized one to keep the pairing.
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }

namespace {

// Every byte of the stored length (NULs included), to see past the text.
std::string Stored(const String& s) {
    std::string bytes;
    // Positions are 1-based, so the loop starts at 1 and includes Length() itself.
    for (int16_t pos = 1; pos <= s.Length(); ++pos) {
        bytes += s.CharAt(pos);
    }
    return bytes;
}

// The text and stored length a case expects.
struct Expect {
    // Compared as C text, so only the part up to the first NUL counts.
    const char* text;
    // Counts NUL padding too, so it can be larger than the text: {"", 512} is a String of 512
    // NULs.
    int16_t length;
};

// Checks text and stored length separately, because a text comparison stops at the first NUL and
// cannot see wrong padding. Both checks are non-fatal, so the remaining rows of a table still run
// after a mismatch.
void ExpectString(const String& s, Expect e, const std::string& what) {
    EXPECT_STREQ(s.CStr(), e.text) << what;
    EXPECT_EQ(s.Length(), e.length) << what;
}

// ---- Construction ---------------------------------------------------------------------

TEST(StringConstruction, StoredLengthOfEachConstructor) {
    struct Case {
        const char* what;
        String s;
        Expect e;
        bool empty;
    };
    // A count sets the stored length whatever the text holds: "FACPDATA" with 4 is cut to "FACP",
    // "AB" with 5 gets three NULs, and null text with 3 becomes three NULs. A negative capacity is
    // taken as 0.
    const Case cases[] = {
        {"default", String(), {"", 0}, true},
        {"empty text", String(""), {"", 0}, true},
        {"null text", String(static_cast<const char*>(nullptr)), {"", 0}, true},
        {"path", String("C:\\UTIL\\FLASH.EXE"), {"C:\\UTIL\\FLASH.EXE", 17}, false},
        {"text and equal count", String("FACP", 4), {"FACP", 4}, false},
        {"text and shorter count", String("FACPDATA", 4), {"FACP", 4}, false},
        {"text shorter than count", String("AB", 5), {"AB", 5}, false},
        {"count 0", String("AB", 0), {"", 0}, true},
        {"null text and count", String(nullptr, 3), {"", 3}, true},
        {"character", String('x'), {"x", 1}, false},
        {"capacity 512", String::WithCapacity(512), {"", 512}, true},
        {"capacity 0", String::WithCapacity(0), {"", 0}, true},
        {"negative capacity", String::WithCapacity(-4), {"", 0}, true},
    };
    for (const Case& c : cases) {
        ExpectString(c.s, c.e, c.what);
        // Emptiness follows the text and not the stored length, so the capacity 512 row has length
        // 512 and is still empty.
        EXPECT_EQ(c.s.IsEmpty(), c.empty) << c.what;
        // Callers may pass CStr() straight to C functions, so even a String of length 0 has to
        // return a readable "".
        EXPECT_NE(c.s.CStr(), nullptr) << c.what;
    }
}

TEST(StringConstruction, TextAndCountPadsWithNulAndMatchesTheTextForm) {
    String padded("AB", 5);
    // The expected value needs its explicit count of 5, since building it from the literal alone
    // would stop at the first NUL and leave "AB".
    EXPECT_EQ(Stored(padded), std::string("AB\0\0\0", 5));
    EXPECT_TRUE(String("FACP", 4) == String("FACP"));
    // From the 32 bytes of a record field with no NUL in them.
    const char field[4] = {'D', 'S', 'D', 'T'};
    // The array has no terminator, so the count alone must bound the read; looking for a NUL would
    // run past its end.
    EXPECT_TRUE(String(field, 4) == String("DSDT"));
}

TEST(StringConstruction, CapacityStringCopiesKeepTheStoredLength) {
    String work = String::WithCapacity(512);
    // The copy has to go by stored length. Copying the text alone would give a String of length 0,
    // which would fail both the length check and the comparison with work.
    String copy(work);
    EXPECT_EQ(copy.Length(), 512);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(copy.TextLength(), 0);
    EXPECT_TRUE(copy == work);
    // Both sides have empty text, but 512 stored bytes against 0 makes them unequal.
    EXPECT_FALSE(copy == String());
}

TEST(StringConstruction, LongTextIsCutAtTheLargestStoredLength) {
    // 40000 is beyond the int16_t range that Length() returns, so a length taken over unchecked
    // would turn negative.
    std::string big(40000, 'a');
    String s(big.c_str());
    EXPECT_EQ(s.Length(), String::kMaxLength);
    EXPECT_EQ(s.TextLength(), String::kMaxLength);
    // The limit must hold for sums as well: adding the two lengths in 16 bits would wrap instead
    // of stopping at kMaxLength.
    String sum = s + s;
    EXPECT_EQ(sum.Length(), String::kMaxLength);
    EXPECT_EQ(sum.TextLength(), String::kMaxLength);
}

TEST(StringConstruction, FromNumbersWithRadix) {
    struct Case {
        String s;
        const char* text;
    };
    // The casts choose the width of the conversion, so -1 in radix 16 gives four digits as int16_t
    // and eight as int32_t. Radix 10 keeps the sign. Radixes 2 to 36 are valid, 35 in radix 36
    // being "Z", while 1 and 37 give empty text. The lowest int32_t is written as a subtraction
    // because 2147483648 does not fit a 32-bit int.
    const Case cases[] = {
        {String(int16_t(-1), 10), "-1"},
        {String(int16_t(-1), 16), "FFFF"},  // 16-bit two's complement
        {String(int16_t(-32768), 10), "-32768"},
        {String(int16_t(255), 2), "11111111"},
        {String(int32_t(-1), 16), "FFFFFFFF"},
        {String(int32_t(-2147483647 - 1), 10), "-2147483648"},
        {String(int32_t(35), 36), "Z"},
        {String(int32_t(0), 10), "0"},
        {String(uint32_t(0xDEADBEEFu), 16), "DEADBEEF"},
        {String(uint32_t(4294967295u), 10), "4294967295"},
        {String(uint32_t(8), 8), "10"},
        {String(int32_t(5), 1), ""},
        {String(int32_t(5), 37), ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.s.CStr(), c.text);
        // Number texts carry no padding, so the stored length has to match the digits and sign
        // exactly.
        EXPECT_EQ(c.s.Length(), static_cast<int16_t>(strlen(c.text))) << c.text;
    }
}

// ---- Access --------------------------------------------------------------------------------

TEST(StringAccess, CharAtReadsAndWritesInsideTheStoredLength) {
    String s("FLASH");
    EXPECT_EQ(s.CharAt(1), 'F');
    // The non-const result can be assigned to, so this replaces the fifth character, 'H', in the
    // String's own buffer.
    s.CharAt(5) = 'X';
    EXPECT_STREQ(s.CStr(), "FLASX");
    // Capacity bytes are part of the stored length, so positions 1 to 4 can be written at once.
    // The NULs left at 3 and 4 end the text after "AB".
    String work = String::WithCapacity(4);
    work.CharAt(1) = 'A';
    work.CharAt(2) = 'B';
    EXPECT_STREQ(work.CStr(), "AB");
}

TEST(StringAccess, CharAtOutsideTheStringChangesNoString) {
    String s("AB");
    String none;
    // Covers both sides of the valid range 1 to 2: zero, negative, one past the end and far past
    // it.
    for (int16_t pos : {int16_t(0), int16_t(-1), int16_t(3), int16_t(400)}) {
        s.CharAt(pos) = 'Z';
        EXPECT_STREQ(s.CStr(), "AB") << pos;
        // Reads the position that was just given 'Z'. The stray write must not come back on a
        // later read, so an out-of-range read has to give NUL each time.
        EXPECT_EQ(static_cast<const String&>(s).CharAt(pos), '\0') << pos;
    }
    // A String without a buffer has no valid position, so even position 1 must be handled as out
    // of range.
    none.CharAt(1) = 'Z';
    EXPECT_STREQ(none.CStr(), "");
    EXPECT_EQ(none.CharAt(1), '\0');
}

// ---- Assignment --------------------------------------------------------------------------

TEST(StringAssignment, SelfShorterLongerAndEqualLength) {
    String s("C:\\UTIL\\FLASH.EXE");
    // Source and target are now the same object. Assignment must not release the buffer before it
    // has copied from it, or the text would be lost.
    String& alias = s;
    s = alias;
    ExpectString(s, {"C:\\UTIL\\FLASH.EXE", 17}, "self");

    s = String("A:\\X");
    ExpectString(s, {"A:\\X", 4}, "shorter");

    s = String("C:\\TOOLS\\X.EXE");
    ExpectString(s, {"C:\\TOOLS\\X.EXE", 14}, "longer");

    // Both paths are 14 characters long, so the next assignment can copy in place. The address is
    // saved first because the contents alone would not show whether the buffer was replaced.
    const char* buffer = s.CStr();
    s = String("D:\\ABCDE\\Y.EXE");
    ExpectString(s, {"D:\\ABCDE\\Y.EXE", 14}, "equal length");
    EXPECT_EQ(s.CStr(), buffer) << "equal stored length reuses the buffer";

    String none;
    none = String();
    ExpectString(none, {"", 0}, "empty to empty");
    // Assigning an empty String has to drop the old length of 14 as well as the text.
    s = none;
    ExpectString(s, {"", 0}, "empty to text");
}

TEST(StringAssignment, CapacitySlotTakesTheArgumentsLength) {
    String slot = String::WithCapacity(512);
    // Assignment takes over the source's stored length and does not keep the 512 of the target, so
    // the slot shrinks to 14.
    slot = String("/ROM:IMAGE.BIN");
    ExpectString(slot, {"/ROM:IMAGE.BIN", 14}, "argument");
    String other = String::WithCapacity(512);
    // The length of 512 now comes from the Format result itself, which is stored with 512 bytes
    // however short its text is.
    other = String::Format("%s", "abc");
    ExpectString(other, {"abc", 512}, "format result into a capacity String");
}

// ---- Searching ------------------------------------------------------------------------------

struct SearchCase {
    String text;
    String sub;
    // 1-based position of the first match, with 0 for no match.
    int16_t find;
    int16_t findNoCase;
    // Start of the last match, where matches may overlap: "aa" in "aaaa" is last found at 3.
    int16_t findLast;
};

// FindLast as the summing loop does it, to hold the backward scan to it.
int16_t SummedFindLast(const String& s, const String& sub) {
    // Built from the C text, so NUL padding is left out. That is why a Format("ab") searched for
    // an empty pattern sums to 2 and not to 512.
    String working(s.CStr());
    int sum = 0;
    for (;;) {
        int16_t q = working.Find(sub);
        // The loop must end, since each pass deletes at least one character and an empty String
        // finds nothing, not even an empty pattern.
        if (q == 0) {
            return static_cast<int16_t>(sum);
        }
        sum += q;
        // Deletes up to and including the first character of the match, so a match overlapping it
        // is still found. For "C:\\TOOLS\\X.EXE" and a backslash, the first pass finds 3 and
        // leaves "TOOLS\\X.EXE", the second finds 6, and the sum is 9.
        working.Delete(1, q);
    }
}

TEST(StringSearch, FindFindNoCaseAndFindLast) {
    // An empty pattern matches at 1 as soon as there is any stored byte, so capacity 8 gives 1 but
    // String() gives 0. In the last row E4h and C4h differ only in the bit that separates upper
    // from lower case ASCII letters; FindNoCase must not fold them together.
    const SearchCase cases[] = {
        {String(), String("a"), 0, 0, 0},
        {String(), String(), 0, 0, 0},
        {String("abc"), String(), 1, 1, 3},
        {String("C:\\UTIL\\FLASH.EXE"), String(":"), 2, 2, 2},
        {String("C:\\TOOLS\\X.EXE"), String("\\"), 3, 3, 9},
        {String("C:\\UTIL\\FLASH.EXE"), String("FLASH"), 9, 9, 9},
        {String("C:\\UTIL\\FLASH.EXE"), String("flash"), 0, 9, 0},
        {String("FLASH.EXE"), String("\\"), 0, 0, 0},
        {String("\\FLASH.EXE"), String("\\"), 1, 1, 1},
        {String("aaaa"), String("aa"), 1, 1, 3},
        {String("A.B.C"), String("."), 2, 2, 4},
        {String("ab"), String("abc"), 0, 0, 0},
        // The pattern's own text ends before its stored length.
        {String("ab"), String("b", 3), 2, 2, 2},
        // A Format result is searched over its whole stored length.
        {String::Format("ab"), String(), 1, 1, 2},
        {String::WithCapacity(8), String(), 1, 1, 0},
        // Bytes of 80h and above compare as themselves.
        {String("x\xE4y"), String("\xC4"), 0, 0, 0},
    };
    for (const SearchCase& c : cases) {
        std::string what = std::string("\"") + c.text.CStr() + "\" / \"" + c.sub.CStr() + "\"";
        EXPECT_EQ(c.text.Find(c.sub), c.find) << what;
        EXPECT_EQ(c.text.FindNoCase(c.sub), c.findNoCase) << what;
        EXPECT_EQ(c.text.FindLast(c.sub), c.findLast) << what;
        // Holds for every row, so a new row is checked against the loop as well as against its own
        // number.
        EXPECT_EQ(c.text.FindLast(c.sub), SummedFindLast(c.text, c.sub)) << what;
    }
}

// ---- Delete, Resize, Mid, Append ---------------------------------------------------------

TEST(StringDelete, BoundsAndCounts) {
    struct Case {
        int16_t pos;
        int16_t count;
        Expect e;
    };
    // A position outside 1 to 6 or a count of 0 changes nothing. A count running past the end
    // removes what is there, so (5, 10) drops "EF". With (1, 32767) the sum of position and count
    // no longer fits an int16_t, so the bound check must not be done in 16 bits.
    const Case cases[] = {
        {0, 2, {"ABCDEF", 6}}, {-3, 2, {"ABCDEF", 6}}, {7, 1, {"ABCDEF", 6}}, {1, 0, {"ABCDEF", 6}},
        {1, 2, {"CDEF", 4}},   {3, 2, {"ABEF", 4}},    {5, 10, {"ABCD", 4}},  {6, 1, {"ABCDE", 5}},
        {1, 6, {"", 0}},       {1, 32767, {"", 0}},
    };
    for (const Case& c : cases) {
        String s("ABCDEF");
        String& same = s.Delete(c.pos, c.count);
        // Compares addresses to show that Delete works in place and returns the object itself, not
        // a copy.
        EXPECT_EQ(&same, &s);
        ExpectString(s, c.e, "Delete(" + std::to_string(c.pos) + ", " + std::to_string(c.count) + ")");
    }
    String none;
    none.Delete(1, 1);
    ExpectString(none, {"", 0}, "no buffer");
    // There is no text to remove, but the NULs count as stored bytes, so 10 - 3 leaves 7.
    String work = String::WithCapacity(10);
    work.Delete(1, 3);
    ExpectString(work, {"", 7}, "capacity String");
}

TEST(StringResize, CutExtendFree) {
    struct Case {
        int16_t n;
        Expect e;
        std::string stored;
    };
    const Case cases[] = {
        {4, {"ABCD", 4}, "ABCD"},
        {2, {"AB", 2}, "AB"},
        {6, {"ABCD", 6}, std::string("ABCD\0\0", 6)},
        {0, {"", 0}, ""},
    };
    for (const Case& c : cases) {
        String s("ABCD");
        s.Resize(c.n);
        ExpectString(s, c.e, "Resize " + std::to_string(c.n));
        // The text alone reads "ABCD" for both 4 and 6; only the stored bytes show that the two
        // added positions are filled with NUL.
        EXPECT_EQ(Stored(s), c.stored);
    }
    String none;
    // Growing from length 0 has to create a buffer, with no old bytes to carry over.
    none.Resize(3);
    ExpectString(none, {"", 3}, "grow from no buffer");
}

TEST(StringMid, CountCharactersPaddedWithNul) {
    struct Case {
        int16_t pos;
        int16_t count;
        std::string stored;
    };
    // The result is count bytes long in every row, and whatever the source cannot supply is NUL.
    // From position 5 with count 4 come 'E', 'F' and two NULs; positions 0 and 10 lie outside and
    // give NULs only.
    const Case cases[] = {
        {2, 3, "BCD"},
        {1, 6, "ABCDEF"},
        {5, 4, std::string("EF\0\0", 4)},
        {0, 2, std::string("\0\0", 2)},
        {10, 2, std::string("\0\0", 2)},
        {3, 0, ""},
    };
    // One source serves all rows, so a Mid that altered it would show up in the rows after it.
    String s("ABCDEF");
    for (const Case& c : cases) {
        String m = s.Mid(c.pos, c.count);
        EXPECT_EQ(m.Length(), c.count);
        EXPECT_EQ(Stored(m), c.stored) << "Mid(" << c.pos << ", " << c.count << ")";
    }
}

TEST(StringAppend, AddsStoredLengthsAndGrowsWhenNeeded) {
    String work = String::WithCapacity(8);
    // The lengths add up, 8 + 2 = 10, but the new text goes after the existing text and not after
    // the padding. Placed behind the eight NULs, "AB" would be invisible to CStr(). The result is
    // kept to show that it equals the changed String.
    String copy = work.Append(String("AB"));
    ExpectString(work, {"AB", 10}, "capacity String");
    EXPECT_TRUE(copy == work);
    work.Append(String("CD"));
    ExpectString(work, {"ABCD", 12}, "second append");

    // No room in the buffer: it grows instead of being overrun.
    String full("C:\\UTIL");
    full.Append(String("\\FLASH.EXE"));
    ExpectString(full, {"C:\\UTIL\\FLASH.EXE", 17}, "full buffer");
    // Source and target share one buffer here, so growing must keep the old text readable until it
    // has been copied twice: 17 + 17 = 34.
    full.Append(full);
    ExpectString(full, {"C:\\UTIL\\FLASH.EXEC:\\UTIL\\FLASH.EXE", 34}, "self");
}

// ---- Cutting -----------------------------------------------------------------------------

TEST(StringAfterFirst, CutsTheSourceAndKeepsItsCase) {
    struct Case {
        const char* source;
        const char* sep;
        const char* result;
        const char* sourceAfter;
    };
    // The separator is found without regard to case, yet the result keeps the case of the source,
    // so "/rom:Image.Bin" yields "Image.Bin". An empty separator returns the whole text. If the
    // separator is missing, the source stays as it was.
    const Case cases[] = {
        {"C:\\UTIL\\FLASH.EXE", ":", "\\UTIL\\FLASH.EXE", "\\UTIL\\FLASH.EXE"},
        {"/rom:Image.Bin", "/ROM:", "Image.Bin", "Image.Bin"},
        {"/ROM:Image.Bin", "/rom:", "Image.Bin", "Image.Bin"},
        {"/ROM:", "/ROM:", "", ""},
        {"FLASH.EXE", ":", "", "FLASH.EXE"},
        {"abc", "", "abc", "abc"},
    };
    for (const Case& c : cases) {
        // Built anew for each row, because AfterFirst removes everything up to the end of the
        // separator from the String it is given.
        String source(c.source);
        String result = String::AfterFirst(source, String(c.sep));
        EXPECT_STREQ(result.CStr(), c.result) << c.source << " / " << c.sep;
        EXPECT_STREQ(source.CStr(), c.sourceAfter) << c.source << " / " << c.sep;
        EXPECT_EQ(result.Length(), static_cast<int16_t>(strlen(c.result)));
    }
    String source("FLASH.EXE");
    // The third argument is what comes back when the separator is missing; without it the result
    // is empty, as in the table.
    EXPECT_STREQ(String::AfterFirst(source, String(":"), String("none")).CStr(), "none");
    EXPECT_STREQ(source.CStr(), "FLASH.EXE");
}

TEST(StringAfterFirst, CapacitySlotHoldingAnArgument) {
    String slot = String::WithCapacity(512);
    slot = String("/Rom:c:\\Bios\\New.Rom");
    // The assignment already reduced the slot from 512 to 20 stored bytes. Cutting the five
    // characters of the separator leaves 15 in both the slot and the value.
    String value = String::AfterFirst(slot, String("/ROM:"));
    ExpectString(value, {"c:\\Bios\\New.Rom", 15}, "value");
    ExpectString(slot, {"c:\\Bios\\New.Rom", 15}, "slot");
}

TEST(StringBeforeLast, DirectoryOfAPath) {
    struct Case {
        String source;
        String sep;
        String dflt;
        Expect e;
    };
    // The default is used only if the separator is missing. Found at position 1, as in
    // "\\FLASH.EXE", it gives an empty result even though "." is supplied. The Format row shows
    // that the result has the length of its text and does not inherit 512.
    const Case cases[] = {
        {String("C:\\TOOLS\\X.EXE"), String("\\"), String(), {"C:\\TOOLS", 8}},
        {String("C:\\UTIL\\FLASH.EXE"), String("\\"), String(), {"C:\\UTIL", 7}},
        {String("FLASH.EXE"), String("\\"), String(), {"", 0}},
        {String("FLASH.EXE"), String("\\"), String("."), {".", 1}},
        {String("\\FLASH.EXE"), String("\\"), String("."), {"", 0}},
        {String("C:\\util\\x"), String("\\UTIL"), String("-"), {"-", 1}},  // case matters
        {String::Format("A\\B"), String("\\"), String(), {"A", 1}},
    };
    for (const Case& c : cases) {
        String before = String::BeforeLast(c.source, c.sep, c.dflt);
        ExpectString(before, c.e, c.source.CStr());
    }
    String source("C:\\UTIL\\FLASH.EXE");
    // The result is dropped on purpose: unlike AfterFirst, this call must leave its source alone.
    String::BeforeLast(source, String("\\"));
    ExpectString(source, {"C:\\UTIL\\FLASH.EXE", 17}, "source unchanged");
}

TEST(StringTokens, CharacterAndSeparatorCuts) {
    struct Case {
        const char* what;
        String result;
        const char* text;
    };
    // A visible default tells "not found" from "found, but nothing there": "A=" gives an empty
    // text, while "NOEQ" gives "d".
    const String d("d");
    const String path("C:\\UTIL\\FLASH.EXE");
    // AfterLastChar ignores a delimiter in the last position, so "C:\\UTIL\\" is cut at the
    // earlier one and gives "UTIL\\", and "X\\" counts as having none. Between skips closers
    // directly after the opener: "[]]x]" gives "x", and "a())" has nothing left. An unclosed quote
    // runs to the end of the text.
    const Case cases[] = {
        {"AfterChar found", String("KEY=VALUE").AfterChar('=', d), "VALUE"},
        {"AfterChar first of two", String("A=B=C").AfterChar('='), "B=C"},
        {"AfterChar missing", String("NOEQ").AfterChar('=', d), "d"},
        {"AfterChar at the end", String("A=").AfterChar('=', d), ""},
        {"AfterLastChar path", path.AfterLastChar('\\', d), "FLASH.EXE"},
        {"AfterLastChar trailing", String("C:\\UTIL\\").AfterLastChar('\\', d), "UTIL\\"},
        {"AfterLastChar missing", String("FLASH.EXE").AfterLastChar('\\', d), "d"},
        {"AfterLastChar only at the end", String("X\\").AfterLastChar('\\', d), "d"},
        {"FirstToken leading delimiters", String("  a b").FirstToken(' ', d), "a"},
        {"FirstToken no delimiter", String("abc").FirstToken(',', d), "abc"},
        {"FirstToken only delimiters", String(",,,").FirstToken(',', d), "d"},
        {"FirstToken empty", String().FirstToken(',', d), "d"},
        {"BeforeFirst", String("Name.Ext.Bak").BeforeFirst(String("."), d), "Name"},
        {"BeforeFirst ignores case", String("abcDEF").BeforeFirst(String("def"), d), "abc"},
        {"BeforeFirst missing", String("abc").BeforeFirst(String("x"), d), "d"},
        {"BetweenQuotes", String("say \"hi there\" now").BetweenQuotes(), "hi there"},
        {"BetweenQuotes unclosed", String("\"open").BetweenQuotes(), "open"},
        {"BetweenQuotes none", String("no quote").BetweenQuotes(), ""},
        {"BetweenAngles", String("<id>").BetweenAngles(), "id"},
        {"Between only closers", String("a())").Between('(', ')'), ""},
        {"Between leading closers", String("[]]x]").Between('[', ']'), "x"},
        {"Between open at end", String("a(").Between('(', ')'), ""},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.result.CStr(), c.text) << c.what;
        EXPECT_EQ(c.result.Length(), static_cast<int16_t>(strlen(c.text))) << c.what;
    }
}

TEST(StringTokens, WorkOnTheFirst511Characters) {
    std::string text(600, 'a');
    // Index 550 is position 551, past the 511 characters that are looked at, so the delimiter
    // counts as missing and the default comes back.
    text[550] = '=';
    String s(text.c_str());
    EXPECT_STREQ(s.AfterChar('=', String("d")).CStr(), "d");
    // Index 500 is position 501, inside the limit. The result starts at 502 and ends at 511, not
    // at the end of the 600 characters.
    text[500] = '=';
    String t(text.c_str());
    EXPECT_EQ(t.AfterChar('=').Length(), 10);  // characters 502..511
}

// ---- Trimming and case ----------------------------------------------------------------------

TEST(StringTrim, StoredLengthsOfTheThreeTrims) {
    struct Case {
        String s;
        Expect left;
        Expect right;
        Expect both;
    };
    // Only spaces and tabs are removed; line breaks stay. For Format("  ab "), TrimLeft drops two
    // of the 512 stored bytes and leaves 510, while TrimRight discards the padding together with
    // the trailing space and leaves 4.
    const Case cases[] = {
        {String(" \tab \t"), {"ab \t", 4}, {" \tab", 4}, {"ab", 2}},
        {String(" \t \t"), {"", 0}, {"", 0}, {"", 0}},
        {String(), {"", 0}, {"", 0}, {"", 0}},
        {String("a b"), {"a b", 3}, {"a b", 3}, {"a b", 3}},
        {String("\nab\r"), {"\nab\r", 4}, {"\nab\r", 4}, {"\nab\r", 4}},
        // TrimLeft keeps what is left of the stored length.
        {String::Format("  ab "), {"ab ", 510}, {"  ab", 4}, {"ab", 2}},
        {String::WithCapacity(6), {"", 6}, {"", 0}, {"", 0}},
    };
    for (const Case& c : cases) {
        std::string what = std::string("\"") + c.s.CStr() + "\"";
        // The source is const and each trim returns a new String, so the three results do not
        // depend on the order of the calls.
        ExpectString(c.s.TrimLeft(), c.left, what + " TrimLeft");
        ExpectString(c.s.TrimRight(), c.right, what + " TrimRight");
        ExpectString(c.s.Trim(), c.both, what + " Trim");
    }
}

TEST(StringCase, OnlyAsciiLettersChange) {
    // Includes digits and signs next to the letters, and bytes above 7Fh, which a locale-dependent
    // case conversion might change.
    String s("abz AZ09!~\x80\xE4\xFF");
    String upper = s.ToUpper();
    ExpectString(upper, {"ABZ AZ09!~\x80\xE4\xFF", s.Length()}, "ToUpper");
    ExpectString(s.ToLower(), {"abz az09!~\x80\xE4\xFF", s.Length()}, "ToLower");
    // The conversion keeps the stored length, padding included, and does not shrink the result to
    // its text.
    ExpectString(String::Format("ab").ToUpper(), {"AB", 512}, "Format result");
    ExpectString(String().ToUpper(), {"", 0}, "no buffer");
    ExpectString(String::WithCapacity(3).ToUpper(), {"", 3}, "capacity");
}

// ---- Formatting and comparison ---------------------------------------------------------------

TEST(StringFormat, StoredLength512WhateverTheText) {
    String f = String::Format("P%d.%02d", 1, 70);
    ExpectString(f, {"P1.70", 512}, "short");
    // Equality includes the stored length, 512 against 5, so a Format result has to be trimmed
    // before it is compared with plain text.
    EXPECT_FALSE(f == String("P1.70"));
    EXPECT_TRUE(f.Trim() == String("P1.70"));
    EXPECT_EQ(f.TextLength(), 5);

    // Text of exactly 512 characters leaves no padding, so here the comparison succeeds without a
    // trim.
    std::string exact(512, 'x');
    EXPECT_TRUE(String::Format("%s", exact.c_str()) == String(exact.c_str()));
}

TEST(StringFormat, LongerTextIsCutAt512) {
    std::string big(2000, 'y');
    // The full text would be 2000 + 1 + 2000 characters, so the cut falls inside the first
    // argument and the dash never appears.
    String f = String::Format("%s-%s", big.c_str(), big.c_str());
    EXPECT_EQ(f.Length(), 512);
    EXPECT_EQ(f.TextLength(), 512);
    // Reading through CStr() also shows that a NUL follows the 512 stored characters; otherwise
    // the text would run on.
    EXPECT_EQ(std::string(f.CStr()), big.substr(0, 512));
}

TEST(StringCompare, EqualityOrderingAndNoCase) {
    struct Case {
        String a;
        String b;
        bool equal;
        bool equalNoCase;
        int order;  // sign of strcmp
    };
    // Equality needs the same stored length, with or without case, but ordering looks at the text
    // only. "DSDT" padded to 8 and plain "DSDT" are therefore unequal, yet neither is less than
    // the other, and both <= and >= are true.
    const Case cases[] = {
        {String(), String(""), true, true, 0},
        {String(), String::WithCapacity(0), true, true, 0},
        {String::WithCapacity(3), String("", 3), true, true, 0},
        {String::WithCapacity(3), String(), false, false, 0},
        {String("abc"), String("abc"), true, true, 0},
        {String("abc"), String("ABC"), false, true, 1},
        {String("abc"), String("abd"), false, false, -1},
        {String("ab"), String("abc"), false, false, -1},
        {String("B"), String("a"), false, false, -1},
        {String("\x80"), String("a"), false, false, 1},  // unsigned bytes
        {String("DSDT", 8), String("DSDT"), false, false, 0},
    };
    for (const Case& c : cases) {
        std::string what = std::string(c.a.CStr()) + " / " + c.b.CStr();
        EXPECT_EQ(c.a == c.b, c.equal) << what;
        EXPECT_EQ(c.a != c.b, !c.equal) << what;
        EXPECT_EQ(c.a.EqualsNoCase(c.b), c.equalNoCase) << what;
        EXPECT_EQ(c.a < c.b, c.order < 0) << what;
        EXPECT_EQ(c.a > c.b, c.order > 0) << what;
        EXPECT_EQ(c.a <= c.b, c.order <= 0) << what;
        EXPECT_EQ(c.a >= c.b, c.order >= 0) << what;
    }
}

TEST(StringConcatenation, StoredLengthsAdd) {
    ExpectString(String("C:\\UTIL") + String("\\DOSROM"), {"C:\\UTIL\\DOSROM", 14}, "paths");
    // The text of the right side follows the text of the left side directly, while the lengths add
    // with padding included: 512 + 1 = 513.
    ExpectString(String::Format("a") + String("b"), {"ab", 513}, "Format result");
    ExpectString(String() + String(), {"", 0}, "empty");
    ExpectString(String() + String("x"), {"x", 1}, "empty left");
    ExpectString(String("AB", 4) + String("C"), {"ABC", 5}, "padded left");
}

// ---- Number conversions -----------------------------------------------------------------------

TEST(StringNumberText, FixedAndTrimmedForms) {
    struct Case {
        String s;
        const char* text;
    };
    // Dec widens its argument to 32 unsigned bits, so int16_t -1 prints as 4294967295 and not as
    // -1 or 65535. The count given to HexDigits is a minimum: 1Ah with 1 still gives both digits,
    // and with 4 it is filled up to "001A".
    const Case cases[] = {
        {String::Dec(uint8_t(255)), "255"},
        {String::Dec(uint16_t(65535)), "65535"},
        {String::Dec(int16_t(-1)), "4294967295"},
        {String::Dec(123456789u), "123456789"},
        {String::Dec(0u), "0"},
        {String::Oct(8u), "10"},
        {String::Oct(uint8_t(255)), "377"},
        {String::Oct(0xFFFFFFFFu), "37777777777"},
        {String::Hex2(0x0A), "0A"},
        {String::Hex4(0xBEEF), "BEEF"},
        {String::Hex4(0x1), "0001"},
        {String::Hex8(0x1Au), "0000001A"},
        {String::HexDigits(0x1Au, 1), "1A"},
        {String::HexDigits(0x1Au, 4), "001A"},
        {String::HexDigits(0xC001001Fu, 8), "C001001F"},
        {String::Bin8(5), "00000101"},
        {String::Bin16(0x8001), "1000000000000001"},
        {String::Bin32(1u), "00000000000000000000000000000001"},
        {String::Hex0x2(0x0A), "0x0A"},
        {String::Hex0x4(0xCF8), "0x0CF8"},
        {String::Hex0x8(0xE0000u), "0x000E0000"},
        {String::HexDec2(10), "0x0A (10)"},
        {String::HexDec4(0x1234), "0x1234 (4660)"},
        {String::HexDec8(0xFFFFFFFFu), "0xFFFFFFFF (4294967295)"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.s.CStr(), c.text);
        // These results are exactly as long as their text, unlike a Format result, so they compare
        // equal to plain Strings without trimming.
        EXPECT_EQ(c.s.Length(), static_cast<int16_t>(strlen(c.text))) << c.text;
    }
}

TEST(StringNumberText, NormalizeHex) {
    struct Case {
        String source;
        const char* text;
    };
    // The prefix becomes "0x" and a trailing h or H is dropped, but the digits keep their case. No
    // digits at all gives a bare "0x", while any other character gives empty text. "x12" fails
    // because x is accepted only after a 0.
    const Case cases[] = {
        {String("0x1f"), "0x1f"}, {String("0X1F"), "0x1F"}, {String("1FH"), "0x1F"},    {String("0x12h"), "0x12"},
        {String("0x"), "0x"},     {String(), "0x"},         {String("h"), "0x"},        {String("12G"), ""},
        {String("x12"), ""},      {String("0x 1"), ""},     {String::Format("1F"), ""},  // NULs within the stored
                                                                                         // length
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(String::NormalizeHex(c.source).CStr(), c.text) << c.source.CStr();
    }
}

TEST(StringTextNumber, ToULongAndToNumber) {
    struct Case {
        String s;
        // ToULong takes the leading part that is a number, while ToNumber wants the whole stored
        // length to be one and otherwise returns its argument. "12a" is thus 12 for the first and
        // 7 for the second.
        uint32_t ulong;
        uint32_t number;  // ToNumber(7)
    };
    // "09" is read as octal and stops before the 9, so both give 0. "-1" wraps to the top value in
    // ToULong, but a sign is not accepted by ToNumber. 99999999999 must stop at the 32-bit limit
    // even where unsigned long has 64 bits and could hold it.
    const Case cases[] = {
        {String("123"), 123u, 123u},
        {String("0x1F"), 31u, 31u},
        {String("0X1f"), 31u, 31u},
        {String("017"), 15u, 15u},  // octal, as strtoul reads it
        {String("09"), 0u, 0u},
        {String("4294967295"), 0xFFFFFFFFu, 0xFFFFFFFFu},
        {String("99999999999"), 0xFFFFFFFFu, 0xFFFFFFFFu},
        {String("0x"), 0u, 7u},
        {String("0x1G"), 1u, 7u},
        {String("12a"), 12u, 7u},
        {String(" 12"), 12u, 7u},
        {String("-1"), 0xFFFFFFFFu, 7u},
        {String("-2"), 0xFFFFFFFEu, 7u},
        {String(), 0u, 7u},
        {String::Format("12"), 12u, 7u},  // NULs within the stored length
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.s.ToULong(), c.ulong) << c.s.CStr();
        EXPECT_EQ(c.s.ToNumber(7), c.number) << c.s.CStr();
    }
    // The fallback is sign-extended from int16_t to 32 bits, giving FFFFFFFFh and not 0000FFFFh.
    EXPECT_EQ(String("x").ToNumber(int16_t(-1)), 0xFFFFFFFFu);
    EXPECT_EQ(String("x").ToNumber(), 0u);
}

TEST(StringTextNumber, ToReal) {
    EXPECT_DOUBLE_EQ(String("1.5").ToReal(), 1.5);
    EXPECT_DOUBLE_EQ(String("-2.5e1").ToReal(), -25.0);
    EXPECT_DOUBLE_EQ(String("abc").ToReal(), 0.0);
    struct Case {
        String s;
        float value;
    };
    // With a fallback the text may hold only digits and at most one point, so a sign, an exponent,
    // a second point or no text gives 9. The form without an argument, tested above, accepts signs
    // and exponents and returns 0 for "abc".
    const Case cases[] = {
        {String("1.25"), 1.25f}, {String("12"), 12.0f}, {String(".5"), 0.5f},  {String("1.2.3"), 9.0f},
        {String("-1"), 9.0f},    {String(), 9.0f},      {String("1e3"), 9.0f},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(c.s.ToReal(9.0f), c.value) << c.s.CStr();
    }
}

// ---- Streams and console -------------------------------------------------------------------

TEST(StringStream, InsertionHonoursShortTextsOnly) {
    struct Case {
        String s;
        const char* out;
    };
    // Width and fill apply only if the text is shorter than the stored length. "AB" with length 2
    // is written bare in spite of the width of 5, while "AB" with length 4 gets three fill
    // characters. A String of length 0 writes nothing.
    const Case cases[] = {
        {String("AB"), "AB|"},
        {String("AB", 4), "***AB|"},  // shorter text: width and fill apply
        {String(), "|"},
        {String::WithCapacity(3), "*****|"},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        out.fill('*');
        out.width(5);
        out << c.s;
        // An insertion that ignores the width may leave it set, and it would then pad the bar that
        // marks the end of the output.
        out.width(0);
        out << "|";
        EXPECT_EQ(out.str(), c.out);
    }
}

TEST(StringStream, ExtractionFillsTheExistingBuffer) {
    std::istringstream in("hello world\nnext");
    // The stored length is the room for reading: 8 bytes take seven characters and a NUL. The
    // blank is read like any other character, so this reads a line and not a word.
    String line = String::WithCapacity(8);
    in >> line;
    ExpectString(line, {"hello w", 8}, "cut at Length - 1");

    std::istringstream shortLine("hi\nthere");
    String room = String::WithCapacity(8);
    shortLine >> room;
    // Only the text changes; the stored length stays 8, so the same String can be read into again.
    ExpectString(room, {"hi", 8}, "stops before the newline");

    std::istringstream unused("abc");
    String none;
    // Extraction does not allocate, so a String must be given its capacity beforehand or it stays
    // empty.
    unused >> none;
    ExpectString(none, {"", 0}, "no buffer");
}

// Stands in for the real console: it collects the characters and attributes written and keeps the
// console state in memory, so a test can look at all three afterwards.
class ConsoleMachine : public platform::MinimalMachine {
public:
    void ConsolePutChar(char c, uint8_t attribute) override {
        written += c;
        // Kept in step with the characters, one attribute for each, so a change in the middle of a
        // text would show.
        attributes.push_back(attribute);
    }
    void GetConsoleState(ConsoleState& s) override { s = state; }
    void SetConsoleState(const ConsoleState& s) override { state = s; }
    std::string written;
    std::vector<uint8_t> attributes;
    // The starting attribute differs from those the test sets, so a missing SetConsoleState is
    // noticed. The 3 is the cursor column the test expects to find unchanged.
    ConsoleState state{0, 0, 79, 24, 0x07, 3, 4, 0x0607};
};

TEST(StringConsole, PutColouredSetsTheAttributeAndWritesTheText) {
    ConsoleMachine machine;
    // The machine is a local object registered by address, so it has to be unregistered before the
    // test returns, as the last statement does.
    platform::SetMachine(&machine);
    String("TOVRIN").PutColoured(0x1E);
    EXPECT_EQ(machine.written, "TOVRIN");
    EXPECT_EQ(machine.attributes, std::vector<uint8_t>(6, 0x1E));
    EXPECT_EQ(machine.state.attribute, 0x1E);
    EXPECT_EQ(machine.state.cursorColumn, 3);  // the rest of the state is kept

    // A different attribute is used so that even a change of state without any output would be
    // caught.
    String().PutColoured(0x4F);  // no buffer: nothing at all
    EXPECT_EQ(machine.state.attribute, 0x1E);
    EXPECT_EQ(machine.written, "TOVRIN");
    platform::SetMachine(nullptr);
}

// ---- Exhausted heap ---------------------------------------------------------------------------

class StringWithoutHeap : public ::testing::Test {
protected:
    // Set after the fixture is built and before the test body, so Strings made in the body start
    // with a failing heap.
    void SetUp() override { gFailArrayNew = true; }
    // Runs even if a check has failed, so the flag cannot leak into later tests.
    void TearDown() override { gFailArrayNew = false; }
};

TEST_F(StringWithoutHeap, EveryProducerYieldsTheEmptyString) {
    String kept("");  // needs no buffer
    // Built while the flag is set, so every entry fails its own allocation. The array is not const
    // because the loop also tries to write to each String.
    String cases[] = {
        String("C:\\UTIL"),        String("AB", 4),         String('x'),
        String::WithCapacity(512), String::Format("%d", 5), String(int32_t(5), 10),
        String::Dec(5u),           String::Hex0x8(1u),      kept + kept,
    };
    for (String& s : cases) {
        ExpectString(s, {"", 0}, "no heap");
        EXPECT_TRUE(s.IsEmpty());
        // The length must be 0 after a failed allocation, so this write counts as out of range and
        // never reaches a null buffer.
        s.CharAt(1) = 'Z';
        EXPECT_STREQ(s.CStr(), "");
    }
}

TEST_F(StringWithoutHeap, InPlaceChangesLeaveAnEmptyString) {
    // The fixture has already set the flag. It is cleared here so that the Strings below get real
    // buffers and have something to lose.
    gFailArrayNew = false;
    String target("ABCD");
    String grown("AB");
    String appended("AB");
    String source("C:\\UTIL");
    String backslash("\\");
    gFailArrayNew = true;

    target = String();  // other stored length: needs a new buffer
    ExpectString(target, {"", 0}, "assignment");
    // On failure the old text is not kept: "AB" is gone and the length is 0, not 2 or 10.
    grown.Resize(10);
    ExpectString(grown, {"", 0}, "Resize");
    // Nothing is added, yet the String ends up empty, so Append asks for a new buffer even for an
    // empty argument.
    appended.Append(String());
    ExpectString(appended, {"", 0}, "Append");
    EXPECT_EQ(source.Find(String()), 1);  // searching needs no heap
    // The summing loop above would return 0 here, since its working copy could not be allocated;
    // the backward scan reads the source directly.
    EXPECT_EQ(source.FindLast(backslash), 3);
    gFailArrayNew = false;
}

}  // namespace
