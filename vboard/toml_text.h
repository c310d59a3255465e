// The TOML text of a board profile or an NVRAM file: reading it, and the
// quoting of the strings written into it.
#ifndef TOVRIN_VBOARD_TOML_TEXT_H
#define TOVRIN_VBOARD_TOML_TEXT_H

#include <string>

#include <toml++/toml.h>

namespace vboard {

// Parses `text` into `root`; false with "line N: what is wrong" in `error`
// when it is no TOML.
bool ParseTomlText(const std::string& text, toml::table& root, std::string& error);

// A message as one line: control characters (newlines among them, which a
// key or a quoted bad character may hold) as \xNN.
std::string OneLine(const std::string& message);

// `text` as a TOML basic string: in double quotes, with '"', '\\' and the
// control characters (tab included) escaped.
std::string TomlString(const std::string& text);

}  // namespace vboard

#endif
