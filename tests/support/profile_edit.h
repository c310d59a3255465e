// Board profiles for the whole-run tests: the default profile's text and the
// edits made to it. An edit that finds nothing to change fails the test, so
// that no test runs on the default board while it believes otherwise.
#ifndef TOVRIN_TESTS_SUPPORT_PROFILE_EDIT_H
#define TOVRIN_TESTS_SUPPORT_PROFILE_EDIT_H

#include <gtest/gtest.h>

#include <string>

#include "tests/support/file_io.h"  // ReadText

// A profile of the boards folder (TOVRIN_BOARDS_DIR names it).
inline std::string BoardFile(const std::string& name) { return std::string(TOVRIN_BOARDS_DIR) + "/" + name; }

// boards/default.toml, as text.
inline std::string DefaultProfile() { return ReadText(BoardFile("default.toml")); }

// `text` with the first occurrence of `from` replaced by `to`.
inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    if (at == std::string::npos) {
        ADD_FAILURE() << "the profile holds no \"" << from << "\" to replace";
        return text;
    }
    text.replace(at, from.size(), to);
    return text;
}

// `text` without the table [`table`] and its keys.
inline std::string WithoutTable(const std::string& text, const std::string& table) {
    size_t start = text.find("[" + table + "]");
    if (start == std::string::npos) {
        ADD_FAILURE() << "the profile has no table [" << table << "] to remove";
        return text;
    }
    size_t end = text.find("\n[", start + 1);
    return text.substr(0, start) + (end == std::string::npos ? "" : text.substr(end + 1));
}

#endif
