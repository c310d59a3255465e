// Normalising DOS paths: "." and "..", separators, 8.3 names.
#include "app/dos_path.h"

#include <string.h>

namespace {

constexpr size_t kNameLength = 8;
constexpr size_t kExtensionLength = 3;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool AllowedInName(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x20 && strchr(" \"*+,:;<=>?[]|", c) == nullptr;
}

// Appends the 8.3 form of the name name[0..length) to out at `at`.
bool AppendDosName(const char* name, size_t length, char* out, size_t size, size_t& at) {
    const char* dot = static_cast<const char*>(memchr(name, '.', length));
    size_t baseLength = dot == nullptr ? length : static_cast<size_t>(dot - name);
    size_t extensionLength = dot == nullptr ? 0 : length - baseLength - 1;
    if (baseLength == 0) return false;
    if (dot != nullptr && memchr(dot + 1, '.', extensionLength) != nullptr) return false;
    for (size_t i = 0; i < length; ++i) {
        if (name[i] != '.' && !AllowedInName(name[i])) return false;
    }
    if (baseLength > kNameLength) baseLength = kNameLength;
    if (extensionLength > kExtensionLength) extensionLength = kExtensionLength;
    size_t need = baseLength + (extensionLength > 0 ? 1 + extensionLength : 0);
    if (at + need >= size) return false;
    for (size_t i = 0; i < baseLength; ++i) out[at++] = Upper(name[i]);
    if (extensionLength > 0) {
        out[at++] = '.';
        for (size_t i = 0; i < extensionLength; ++i) out[at++] = Upper(dot[1 + i]);
    }
    return true;
}

}  // namespace

bool NormaliseDosPath(const char* path, char* out, size_t size) {
    if (size == 0) return false;
    size_t at = 0;
    const char* p = path;
    if (IsLetter(p[0]) && p[1] == ':') {
        if (size < 3) return false;
        out[at++] = Upper(p[0]);
        out[at++] = ':';
        p += 2;
    }
    if (IsSeparator(*p)) {
        if (at + 1 >= size) return false;
        out[at++] = '\\';
    }
    const size_t root = at;  // ".." never goes back past this
    while (*p != '\0') {
        while (IsSeparator(*p)) ++p;
        const char* name = p;
        while (*p != '\0' && !IsSeparator(*p)) ++p;
        size_t length = static_cast<size_t>(p - name);
        if (length == 0 || (length == 1 && name[0] == '.')) continue;
        if (length == 2 && name[0] == '.' && name[1] == '.') {
            if (at == root) return false;
            while (at > root && out[at - 1] != '\\') --at;
            if (at > root) --at;  // the separator before the name
            continue;
        }
        if (at > root) {
            if (at + 1 >= size) return false;
            out[at++] = '\\';
        }
        if (!AppendDosName(name, length, out, size, at)) return false;
    }
    out[at] = '\0';
    return true;
}

bool IsFullDosPath(const char* normalised) {
    return normalised[0] != '\0' && normalised[1] == ':' && normalised[2] == '\\';
}

const char* LastDosName(const char* normalised) {
    const char* slash = strrchr(normalised, '\\');
    if (slash != nullptr) return slash + 1;
    return normalised[0] != '\0' && normalised[1] == ':' ? normalised + 2 : normalised;
}
