// The firmware variables of a tovrin-vm NVRAM file, read with toml++ from
// the file's documented form ([[variable]] tables of name, guid,
// attributes and data in hex), not with the board's own loader; and the
// text of such a file, written in the same form.
#ifndef TOVRIN_TESTS_SUPPORT_NVRAM_FILE_H
#define TOVRIN_TESTS_SUPPORT_NVRAM_FILE_H

#include <stdint.h>
#include <sys/stat.h>

#include <string>
#include <toml++/toml.h>
#include <utility>
#include <vector>

#include "tests/support/bytes.h"            // Hex, ParseHex
#include "tests/support/utility_records.h"  // kRequestName, kRequestGuidText

// One variable of an NVRAM file.
struct NvramEntry {
    std::string name;
    std::string guid;
    int64_t attributes = -1;
    Bytes data;
};

// The variables of the file; a missing file is an empty store. False (with
// `error`) when the file does not parse or a variable's data is not hex.
inline bool ReadNvramFile(const std::string& path, std::vector<NvramEntry>& variables, std::string& error) {
    variables.clear();
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return true;
    toml::table table;
#if TOML_EXCEPTIONS
    try {
        table = toml::parse_file(path);
    } catch (const toml::parse_error& e) {
        error = std::string(e.description());
        return false;
    }
#else
    toml::parse_result parsed = toml::parse_file(path);
    if (!parsed) {
        error = std::string(parsed.error().description());
        return false;
    }
    table = std::move(parsed).table();
#endif
    const toml::array* list = table["variable"].as_array();
    if (list == nullptr) return true;
    for (const toml::node& node : *list) {
        const toml::table* t = node.as_table();
        if (t == nullptr) {
            error = "a [[variable]] entry is not a table";
            return false;
        }
        NvramEntry v;
        v.name = (*t)["name"].value_or(std::string());
        v.guid = (*t)["guid"].value_or(std::string());
        v.attributes = (*t)["attributes"].value_or(int64_t{-1});
        if (!ParseHex((*t)["data"].value_or(std::string()), v.data)) {
            error = "variable " + v.name + ": data is not hex";
            return false;
        }
        variables.push_back(v);
    }
    return true;
}

// The text of an NVRAM file that holds the one variable `v`.
inline std::string NvramFileText(const NvramEntry& v) {
    return "[[variable]]\nname = \"" + v.name + "\"\nguid = \"" + v.guid +
           "\"\nattributes = " + std::to_string(v.attributes) + "\ndata = \"" + Hex(v.data) + "\"\n";
}

// ... that holds the flash request `data` as the utility stores it.
inline std::string RequestNvramFileText(const Bytes& data) {
    return NvramFileText({kRequestName, kRequestGuidText, kRequestAttributes, data});
}

#endif
