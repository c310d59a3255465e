// The NVRAM store and its TOML file.
#include "vboard/nvram.h"

#include <stdio.h>

#include <toml++/toml.h>

#include "hostlib/text_forms.h"
#include "vboard/toml_text.h"

namespace vboard {

// Keeps firmware variables in a flat vector and converts them to and from TOML text. LoadText has
// ReadVariables parse and check the whole text into a separate vector, which replaces the store's
// contents only on success; SaveText writes the same four keys back in stored order. Find, Set and
// Remove scan linearly and take name plus GUID as a variable's identity, which Set and the
// loader's duplicate check keep unique. GUIDs are held in memory order, and ParseGuid and
// FormatGuid do the reordering at the text boundary.
const char kEmptyNvramText[] = "# NVRAM file: no firmware variables stored\n";

namespace {

// Each byte becomes one unit of the same value; nothing is decoded as UTF-8. The unsigned loop
// variable keeps bytes from 80h up from sign-extending to FFxxh.
std::u16string Widen(const std::string& text) {
    std::u16string s;
    for (unsigned char c : text) s.push_back(c);
    return s;
}

// TOML strings are UTF-8; names are UCS-2.
std::string Utf8(const std::u16string& name) {
    std::string out;
    for (char16_t u : name) {
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u < 0x800) {
            // Two bytes carry 5 and 6 bits: U+00E9 gives C3 A9.
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            // Three bytes carry 4, 6 and 6 bits: U+20AC gives E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

// The lead byte picks the sequence length, and the size tests keep the following bytes inside the
// text. Continuation bytes are masked but not checked, so the caller must pass valid UTF-8.
bool FromUtf8(const std::string& text, std::u16string& out) {
    out.clear();
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(c);
            i += 1;
        } else if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
            out.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (text[i + 1] & 0x3F)));
            i += 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < text.size()) {
            out.push_back(
                static_cast<char16_t>(((c & 0x0F) << 12) | ((text[i + 1] & 0x3F) << 6) | (text[i + 2] & 0x3F)));
            i += 3;
        } else {
            return false;  // outside UCS-2
        }
    }
    return true;
}

}  // namespace

bool ParseGuid(const std::string& text, Guid& guid) {
    // 8-4-4-4-12 hex digits; optional braces
    std::string t = text;
    // 38 characters are the plain 36 plus two braces. A lone brace leaves 37 and fails the next
    // test.
    if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
    if (t.size() != 36 || t[8] != '-' || t[13] != '-' || t[18] != '-' || t[23] != '-') return false;
    std::string hex = t.substr(0, 8) + t.substr(9, 4) + t.substr(14, 4) + t.substr(19, 4) + t.substr(24, 12);
    std::vector<uint8_t> b;
    // The size test guards the indexing below: exactly 16 bytes must have come out.
    if (!hostlib::ParseHexBytes(hex, b) || b.size() != 16) return false;
    // order[i] is the text byte that lands at memory position i: the first field's four bytes and
    // the next two pairs are reversed. BBD1FC96-035D-41E6 becomes 96 FC D1 BB 5D 03 E6 41.
    const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int i = 0; i < 16; ++i) guid[i] = b[order[i]];
    return true;
}

std::string FormatGuid(const Guid& g) {
    // The arguments undo ParseGuid's reordering; 36 characters and the terminating zero fit in 40
    // bytes.
    char text[40];
    snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", g[3], g[2],
             g[1], g[0], g[5], g[4], g[7], g[6], g[8], g[9], g[10], g[11], g[12], g[13], g[14], g[15]);
    return text;
}

std::string NvramVariable::NameText() const {
    std::string s;
    for (char16_t u : name) s.push_back(u < 0x100 ? static_cast<char>(u) : '?');
    return s;
}

// The result points into variables_, so a later Set, Remove, Clear or successful LoadText may
// leave it dangling.
const NvramVariable* NvramStore::Find(const std::u16string& name, const Guid& guid) const {
    for (const NvramVariable& v : variables_) {
        if (v.name == name && v.guid == guid) return &v;
    }
    return nullptr;
}

// Since the name is widened byte by byte, this overload can only match names whose units are all
// below 100h.
const NvramVariable* NvramStore::Find(const std::string& name, const Guid& guid) const {
    return Find(Widen(name), guid);
}

void NvramStore::Set(const NvramVariable& variable) {
    for (NvramVariable& v : variables_) {
        if (v.name == variable.name && v.guid == variable.guid) {
            // Replacing in place keeps the variable's position in the saved file; a new one goes
            // to the end.
            v = variable;
            return;
        }
    }
    variables_.push_back(variable);
}

bool NvramStore::Remove(const std::u16string& name, const Guid& guid) {
    for (auto it = variables_.begin(); it != variables_.end(); ++it) {
        if (it->name == name && it->guid == guid) {
            variables_.erase(it);
            return true;
        }
    }
    return false;
}

namespace {

// The variables of an NVRAM file's text.
bool ReadVariables(const std::string& text, std::vector<NvramVariable>& loaded, std::string& error) {
    toml::table root;
    if (!ParseTomlText(text, root, error)) return false;
    for (auto&& [key, node] : root) {
        if (key.str() != "variable") {
            error = std::string(key.str()) + ": unknown " +
                    (node.is_table() || node.is_array_of_tables() ? "table" : "key");
            return false;
        }
    }
    // Without the key, loaded stays empty and the text counts as an empty store, which is how
    // kEmptyNvramText loads.
    if (const toml::node* node = root.get("variable")) {
        const toml::array* list = node->as_array();
        // This test also makes the as_table() dereference below valid for each element.
        if (list == nullptr || !list->is_array_of_tables()) {
            error = "variable: expected [[variable]] tables";
            return false;
        }
        for (size_t i = 0; i < list->size(); ++i) {
            const toml::table& t = *list->get(i)->as_table();
            std::string at = "variable[" + std::to_string(i) + "].";
            for (auto&& [key, value] : t) {
                (void)value;
                std::string k(key.str());
                if (k != "name" && k != "guid" && k != "attributes" && k != "data") {
                    error = at + k + ": unknown key";
                    return false;
                }
            }
            NvramVariable v;
            auto name = t["name"].value<std::string>();
            if (!name || name->empty() || !FromUtf8(*name, v.name)) {
                error = at + "name: expected a non-empty string";
                return false;
            }
            auto guid = t["guid"].value<std::string>();
            if (!guid || !ParseGuid(*guid, v.guid)) {
                error = at + "guid: expected a GUID such as \"BBD1FC96-035D-41E6-A79C-7C5F9DAC5108\"";
                return false;
            }
            const toml::node* attributes = t.get("attributes");
            // TOML integers are signed 64-bit, so the range is tested before the cast; -1 would
            // otherwise become FFFFFFFFh and 100000000h would become 0.
            if (attributes == nullptr || !attributes->is_integer() || attributes->as_integer()->get() < 0 ||
                attributes->as_integer()->get() > 0xFFFFFFFF) {
                error = at + "attributes: expected a 32-bit integer";
                return false;
            }
            v.attributes = static_cast<uint32_t>(attributes->as_integer()->get());
            auto data = t["data"].value<std::string>();
            if (!data || !hostlib::ParseHexBytes(*data, v.data)) {
                error = at + "data: expected a string of hex digit pairs";
                return false;
            }
            // Parsed forms are compared, so a GUID with braces and the same one without still
            // collide.
            for (const NvramVariable& other : loaded) {
                if (other.name == v.name && other.guid == v.guid) {
                    error = at + "name: a second variable of the same name and GUID";
                    return false;
                }
            }
            loaded.push_back(std::move(v));
        }
    }
    return true;
}

}  // namespace

bool NvramStore::LoadText(const std::string& text, std::string& error) {
    // Parsing into a local vector leaves the store as it was when the text is rejected.
    std::vector<NvramVariable> loaded;
    if (!ReadVariables(text, loaded, error)) {
        error = hostlib::OneLine(error);
        return false;
    }
    variables_ = std::move(loaded);
    return true;
}

std::string NvramStore::SaveText() const {
    if (variables_.empty()) return kEmptyNvramText;
    std::string out;
    for (const NvramVariable& v : variables_) {
        if (!out.empty()) out += "\n";
        out += "[[variable]]\n";
        // The name goes out as UTF-8 rather than through NameText, which would lose units above
        // FFh.
        out += "name = " + hostlib::TomlString(Utf8(v.name)) + "\n";
        out += "guid = \"" + FormatGuid(v.guid) + "\"\n";
        out += "attributes = " + std::to_string(v.attributes) + "\n";
        out += "data = \"" + hostlib::HexBytes(v.data, v.data.size()) + "\"\n";
    }
    return out;
}

}  // namespace vboard
