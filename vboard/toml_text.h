// The TOML text of a board profile or an NVRAM file: reading it (the quoting
// of the strings written into it is hostlib/text_forms.h's TomlString).
#ifndef TOVRIN_VBOARD_TOML_TEXT_H
#define TOVRIN_VBOARD_TOML_TEXT_H

#include <string>

#include <toml++/toml.h>

namespace vboard {

// Parses `text` into `root`; false with "line N: what is wrong" in `error`
// when it is no TOML.
bool ParseTomlText(const std::string& text, toml::table& root, std::string& error);

}  // namespace vboard

#endif
