// String: the utility's text value, a heap copy of an 8-bit NUL-terminated
// text with a stored length and 1-based positions, plus number/text
// conversions.
//
// The stored length is not always the character count: a capacity String,
// a Format result (always 512) and a TrimLeft result keep a larger stored
// length than their text, and operator== compares stored lengths first.
//
// A String of stored length 0 may have no buffer; every operation reads it
// as the empty text. When the heap is exhausted, the String being built
// becomes such an empty String instead (nothing is written through null).
// A stored length never exceeds kMaxLength: longer texts are cut.
//
// The run itself uses only part of the type (construction, Length, CStr,
// CharAt, IsEmpty, assignment, +, ==, Find, FindLast, Delete, the trims,
// ToUpper, Format, AfterFirst, BeforeLast); the other operations are kept on
// purpose as the type's library of conversions, not left over.
#ifndef TOVRIN_TEXT_STRING_H
#define TOVRIN_TEXT_STRING_H

#include <stdint.h>
#include <ostream>

class String {
public:
    static constexpr int16_t kMaxLength = 32767;
    // Size of the work buffer of Format, the number constructors and the
    // token operations (plus one byte for the NUL).
    static constexpr int16_t kWorkSize = 512;

    // ---- Construction and lifetime -------------------------------------
    String();  // empty, no buffer
    // Copy of a NUL-terminated text; a null pointer or "" gives no buffer.
    String(const char* text);
    // Exactly `count` positions: the text's first `count` characters, NUL
    // bytes past the source's end; the buffer is always allocated.
    String(const char* text, int16_t count);
    explicit String(char c);
    // Digits of a number in a radix 2..36 (itoa, ltoa, ultoa, upper-case
    // letters): only radix 10 shows a minus sign, other radices show the
    // two's complement of the value's own width. Another radix: empty.
    String(int16_t value, int radix);
    String(int32_t value, int radix);
    String(uint32_t value, int radix);
    String(const String& other);
    ~String();

    // Work String for formatting: stored length n, empty text in a buffer of
    // n + 1 bytes (no buffer when n is 0; a negative n is taken as 0).
    static String WithCapacity(int16_t capacity);

    // ---- Access ---------------------------------------------------------
    int16_t Length() const { return length; }
    // Never null: the empty text for a String without a buffer.
    const char* CStr() const;
    // Character at 1-based pos (1..Length). Out of range (or no buffer) the
    // reference is to a scratch byte outside every String, so a write there
    // changes no String and reads give NUL.
    char& CharAt(int16_t pos);
    char CharAt(int16_t pos) const;
    // True when the stored length is 0 or the first character is NUL.
    bool IsEmpty() const;
    // Number of characters before the first NUL.
    int16_t TextLength() const;

    // ---- Assignment and in-place changes --------------------------------
    // Self-assignment changes nothing; an equal stored length reuses the
    // buffer, another one replaces it.
    String& operator=(const String& other);
    // Removes count characters from pos (1-based); a pos below 1 or past the
    // stored length changes nothing, a count past the end stops at the end.
    String& Delete(int16_t pos, int16_t count);
    // n equal to the stored length: nothing; 0: frees the buffer; otherwise
    // cut to n characters or extended with NUL bytes, stored length n.
    void Resize(int16_t n);
    // Adds other's stored length to this one and appends other's text to
    // this text; the buffer grows when it lacks room. Returns a copy.
    String Append(const String& other);

    // ---- Searching (positions are 1-based, 0 = not found) -----------------
    int16_t Find(const String& sub) const;
    int16_t FindNoCase(const String& sub) const;
    // The last occurrence, found by comparing at each position from the end
    // of the text backwards (an occurrence overlapping an earlier one counts).
    int16_t FindLast(const String& sub) const;

    // ---- Cutting (new Strings; d = result when the separator is missing) --
    // The text after the first occurrence of sep, found ignoring letter
    // case; the source itself is cut to that text. dflt when sep is missing.
    static String AfterFirst(String& source, String sep, String dflt = String());
    // The text before the last occurrence of sep (letter case matters); the
    // source is unchanged. dflt when sep is missing.
    static String BeforeLast(const String& source, String sep, String dflt = String());
    // The text before the first occurrence of sep, found ignoring case.
    String BeforeFirst(String sep, String d = String()) const;
    // Count characters from pos, stored length count, NUL bytes past the
    // end of the text (a pos outside 1..Length reads as the empty text).
    String Mid(int16_t pos, int16_t count) const;
    // The token operations take at most the first 511 characters.
    String AfterChar(char c, String d = String()) const;
    String AfterLastChar(char c, String d = String()) const;
    String FirstToken(char c, String d = String()) const;
    String Between(char opening, char closing) const;
    String BetweenQuotes() const;
    String BetweenAngles() const;

    // ---- Trimming and case (new Strings; blanks are space and tab) --------
    String TrimLeft() const;   // stored length = stored length - blanks skipped
    String TrimRight() const;  // stored length = character count
    String Trim() const;       // stored length = character count
    String ToUpper() const;    // stored length kept; only a-z change
    String ToLower() const;    // stored length kept; only A-Z change

    // ---- Comparison -----------------------------------------------------
    // Ignoring letter case; different stored lengths are never equal.
    bool EqualsNoCase(const String& other) const;

    // ---- Text to number -------------------------------------------------
    // strtoul with base 0: decimal, "0x" hexadecimal, leading-zero octal.
    uint32_t ToULong() const;
    // ToULong of a well-formed text, else dflt: "0x" needs hex digits after
    // it, other text decimal digits only (a leading 0 still reads as octal),
    // checked over the whole stored length. A 16-bit signed default is
    // widened with sign by the conversion.
    uint32_t ToNumber(uint32_t dflt = 0) const;
    // strtod of the text.
    double ToReal() const;
    // dflt unless the stored length holds decimal digits with at most one ".".
    float ToReal(float dflt) const;

    // ---- Output ---------------------------------------------------------
    // With a buffer: sets the console text attribute and writes the text;
    // the attribute stays set.
    void PutColoured(uint8_t attribute) const;

    // ---- Class operations: number to text, formatting ---------------------
    // printf-style; stored length 512 whatever the text, which is cut at 512
    // characters.
    static String Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Decimal / octal digits of the value as unsigned 32-bit: 8- and 16-bit
    // values convert on the call, a 16-bit signed one with sign (-1 gives
    // "4294967295").
    static String Dec(uint32_t value);
    static String Oct(uint32_t value);
    static String Hex2(uint8_t value);   // "0A"
    static String Hex4(uint16_t value);  // "000A"
    static String Hex8(uint32_t value);  // "0000000A"
    // At least `digits` upper-case hex digits.
    static String HexDigits(uint32_t value, int16_t digits);
    static String Bin8(uint8_t value);
    static String Bin16(uint16_t value);
    static String Bin32(uint32_t value);
    static String Hex0x2(uint8_t value);  // "0x0A"
    static String Hex0x4(uint16_t value);
    static String Hex0x8(uint32_t value);
    static String HexDec2(uint8_t value);  // "0x0A (10)"
    static String HexDec4(uint16_t value);
    static String HexDec8(uint32_t value);
    // "0x" + the hex digits of source up to its stored length (a leading
    // "0x"/"0X" dropped, an "h"/"H" ending the digits); the empty String for
    // any other character.
    static String NormalizeHex(const String& source);

private:
    struct CapacityTag {};
    String(CapacityTag, int16_t capacity);
    // Replaces the buffer by one of n + 1 bytes (zeroed) and sets length n;
    // false (and the empty String) when the heap is exhausted.
    bool Allocate(int16_t n);
    void Release();

    char* text;
    int16_t length;
};

String operator+(const String& a, const String& b);
// Stored lengths first, then the first Length characters (strncmp).
bool operator==(const String& a, const String& b);
bool operator!=(const String& a, const String& b);
// The texts as strcmp orders them.
bool operator<(const String& a, const String& b);
bool operator>(const String& a, const String& b);
bool operator<=(const String& a, const String& b);
bool operator>=(const String& a, const String& b);

// Nothing without a buffer; a text shorter than the stored length as a
// NUL-terminated text (field width and fill apply); else exactly Length
// characters one by one. operator>> is in text/string_stream.h.
std::ostream& operator<<(std::ostream& out, const String& s);

#endif
