// The board's NVRAM store of firmware variables and its TOML file form.
#ifndef TOVRIN_VBOARD_NVRAM_H
#define TOVRIN_VBOARD_NVRAM_H

#include <stdint.h>

#include <array>
#include <string>
#include <vector>

namespace vboard {

using Guid = std::array<uint8_t, 16>;  // in memory order: 96 FC D1 BB 5D 03 ...

// "BBD1FC96-035D-41E6-A79C-7C5F9DAC5108" <-> memory order (the first three
// fields little-endian, the last eight bytes as written).
bool ParseGuid(const std::string& text, Guid& guid);
std::string FormatGuid(const Guid& guid);

struct NvramVariable {
    std::u16string name;  // UCS-2, without the terminating zero
    Guid guid{};
    uint32_t attributes = 0;
    std::vector<uint8_t> data;

    std::string NameText() const;  // the name as 8-bit text (units above FFh become '?')
};

// The text of a store without variables: a TOML comment.
extern const char kEmptyNvramText[];

class NvramStore {
public:
    // Null when there is no variable of that name and GUID.
    const NvramVariable* Find(const std::u16string& name, const Guid& guid) const;
    const NvramVariable* Find(const std::string& name, const Guid& guid) const;
    // Stores a variable, replacing one of the same name and GUID.
    void Set(const NvramVariable& variable);
    bool Remove(const std::u16string& name, const Guid& guid);
    void Clear() { variables_.clear(); }
    const std::vector<NvramVariable>& Variables() const { return variables_; }

    // The NVRAM file: [[variable]] tables with name, guid, attributes and
    // data (upper-case hex). Load replaces the store's contents. An empty
    // store is saved as kEmptyNvramText, never as an empty file; an empty
    // text loads as an empty store too.
    bool LoadText(const std::string& text, std::string& error);
    std::string SaveText() const;

private:
    std::vector<NvramVariable> variables_;
};

}  // namespace vboard

#endif
