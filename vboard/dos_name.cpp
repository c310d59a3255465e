// DOS's 8.3 name rules.
#include "vboard/dos_name.h"

#include <string.h>

namespace vboard {

namespace {

constexpr size_t kNameLength = 8;
constexpr size_t kExtensionLength = 3;

bool AllowedInName(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x20 && strchr(" \"*+,/:;<=>?[\\]|", c) == nullptr;
}

}  // namespace

bool DosName(const std::string& component, std::string& name) {
    const size_t dot = component.find('.');
    const bool hasDot = dot != std::string::npos;
    const size_t baseLength = hasDot ? dot : component.size();
    if (baseLength == 0 || (hasDot && component.find('.', dot + 1) != std::string::npos)) return false;
    for (char c : component) {
        if (c != '.' && !AllowedInName(c)) return false;
    }
    name.assign(component, 0, baseLength < kNameLength ? baseLength : kNameLength);
    if (hasDot && dot + 1 < component.size()) {
        name += '.';
        name.append(component, dot + 1, kExtensionLength);
    }
    return true;
}

bool IsDosName(const std::string& hostName) {
    std::string name;
    return DosName(hostName, name) && name == hostName;
}

}  // namespace vboard
