// Hex, upper case and the escaped forms of text.
#include "hostlib/text_forms.h"

#include <stdio.h>

namespace hostlib {

namespace {

// How an escaped form writes one byte.
enum class Form {
    kAsIs,
    kAfterBackslash,  // \" and \\ of the string literals
    kLetter,          // \n, \r, \t
    kNumbered,        // \xNN or \u00NN
};

bool PrintableAscii(uint8_t c) { return c >= 0x20 && c <= 0x7E; }

bool Control(uint8_t c) { return c < 0x20 || c == 0x7F; }

bool Quote(uint8_t c) { return c == '"' || c == '\\'; }

// The rule of each form.
Form TerminalForm(uint8_t c) { return PrintableAscii(c) ? Form::kAsIs : Form::kNumbered; }

Form ReversibleForm(uint8_t c) { return PrintableAscii(c) && c != '\\' ? Form::kAsIs : Form::kNumbered; }

Form LineForm(uint8_t c) { return Control(c) ? Form::kNumbered : Form::kAsIs; }

Form TomlForm(uint8_t c) { return Quote(c) ? Form::kAfterBackslash : LineForm(c); }

Form JsonForm(uint8_t c) {
    if (Quote(c)) return Form::kAfterBackslash;
    if (c == '\n' || c == '\r' || c == '\t') return Form::kLetter;
    return TerminalForm(c);
}

// Each byte as `formOf` says; `numbered` is the printf form of a byte's
// number escape.
std::string Escaped(const uint8_t* bytes, size_t count, const char* numbered, Form (*formOf)(uint8_t)) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t c = bytes[i];
        switch (formOf(c)) {
        case Form::kAsIs:
            out += static_cast<char>(c);
            break;
        case Form::kAfterBackslash:
            out += '\\';
            out += static_cast<char>(c);
            break;
        case Form::kLetter:
            out += '\\';
            out += c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
            break;
        case Form::kNumbered: {
            char escape[8];
            snprintf(escape, sizeof escape, numbered, c);
            out += escape;
            break;
        }
        }
    }
    return out;
}

std::string Escaped(const std::string& text, const char* numbered, Form (*formOf)(uint8_t)) {
    return Escaped(reinterpret_cast<const uint8_t*>(text.data()), text.size(), numbered, formOf);
}

}  // namespace

std::string Hex(uint64_t value, int digits) {
    char text[24];
    snprintf(text, sizeof text, "%0*llXh", digits, static_cast<unsigned long long>(value));
    return text;
}

std::string HexBytes(const std::vector<uint8_t>& bytes, size_t count) {
    std::string text;
    char pair[3];
    for (size_t i = 0; i < count && i < bytes.size(); ++i) {
        snprintf(pair, sizeof pair, "%02X", bytes[i]);
        text += pair;
    }
    return text;
}

bool ParseHexBytes(const std::string& hex, std::vector<uint8_t>& bytes) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (hex.size() % 2 != 0) return false;
    bytes.clear();
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = digit(hex[i]);
        int lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return true;
}

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperAscii(std::string text) {
    for (char& c : text) c = UpperAscii(c);
    return text;
}

std::string Printable(const std::string& text) { return Escaped(text, "\\x%02X", TerminalForm); }

std::string PrintableReversible(const uint8_t* bytes, size_t count) {
    return Escaped(bytes, count, "\\x%02X", ReversibleForm);
}

std::string PrintableReversible(const std::string& text) { return Escaped(text, "\\x%02X", ReversibleForm); }

std::string OneLine(const std::string& message) { return Escaped(message, "\\x%02X", LineForm); }

std::string TomlString(const std::string& text) { return "\"" + Escaped(text, "\\u%04X", TomlForm) + "\""; }

std::string JsonString(const std::string& text) { return "\"" + Escaped(text, "\\u%04X", JsonForm) + "\""; }

}  // namespace hostlib
