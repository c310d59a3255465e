// Hex numbers and bytes and JSON string literals as every tool writes them.
#include "tools/common/text_forms.h"

#include <stdio.h>

namespace tool {

std::string Hex(uint64_t value) {
    char text[24];
    snprintf(text, sizeof text, "%llXh", static_cast<unsigned long long>(value));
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

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c > 0x7E) {
                char escape[8];
                snprintf(escape, sizeof escape, "\\u%04X", c);
                out += escape;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

}  // namespace tool
