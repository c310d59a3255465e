// The TOML text of a board profile or an NVRAM file: reading it.
#include "vboard/toml_text.h"

#include <sstream>

namespace vboard {

bool ParseTomlText(const std::string& text, toml::table& root, std::string& error) {
    try {
        root = toml::parse(text);
    } catch (const toml::parse_error& e) {
        std::ostringstream s;
        s << "line " << e.source().begin.line << ": " << e.description();
        error = s.str();
        return false;
    }
    return true;
}

}  // namespace vboard
