// What the utility itself finds on a board profile: its own BiosIdentity,
// AcpiTables and SmiVariableService, run on a virtual board built from it.
#ifndef TOVRIN_TOOLS_CAPTURE_UTILITY_VIEW_H
#define TOVRIN_TOOLS_CAPTURE_UTILITY_VIEW_H

#include <stdint.h>

#include <optional>
#include <string>

#include "tools/tovrin-capture/machine_root.h"  // Bytes
#include "vboard/profile.h"

namespace capture {

struct UtilityView {
    bool identityFound = false;
    Bytes identityRecord;    // the 64 bytes of the record the scan accepted
    std::string model;       // as BiosIdentity trims it
    std::string version;     // "P1.70"
    std::string date;        // "2021/03/03"
    std::string minVersion;  // "1.50"
    std::optional<uint32_t> rsdpAddress;
    std::optional<uint32_t> facpAddress;
    std::optional<uint16_t> smiPort;  // none: the utility finds no command port
};

// False with a reason when the profile builds no board or storage runs out.
bool ViewOnBoard(vboard::Profile profile, UtilityView& view, std::string& error);

}  // namespace capture

#endif
