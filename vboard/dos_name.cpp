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
    size_t dot = component.find('.');
    std::string base = component.substr(0, dot);
    std::string extension = dot == std::string::npos ? std::string() : component.substr(dot + 1);
    if (base.empty() || extension.find('.') != std::string::npos) return false;
    for (char c : component) {
        if (c != '.' && !AllowedInName(c)) return false;
    }
    name = base.substr(0, kNameLength);
    if (!extension.empty()) name += "." + extension.substr(0, kExtensionLength);
    return true;
}

bool IsDosName(const std::string& hostName) {
    std::string name;
    return DosName(hostName, name) && name == hostName;
}

}  // namespace vboard
