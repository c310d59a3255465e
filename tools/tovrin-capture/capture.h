// tovrin-capture's reading of a machine: the firmware region as it is, the
// ACPI tables at their own addresses, and the board profile that plants them.
#ifndef TOVRIN_TOOLS_CAPTURE_CAPTURE_H
#define TOVRIN_TOOLS_CAPTURE_CAPTURE_H

#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

#include "tools/common/text_forms.h"
#include "tools/tovrin-capture/machine_root.h"
#include "vboard/profile.h"

namespace capture {

// "7FE1A49h", as the profile's comments and the messages write addresses
// (tools/common/text_forms.h).
using tool::Hex;
// Text as a comment line holds it: printable ASCII but the backslash, the
// rest as \xNN (a profile is UTF-8 text without control bytes).
std::string Printable(const std::string& text);

// One [[memory]] plant of the profile, written to a file of its own.
struct Dump {
    uint32_t address = 0;
    Bytes bytes;
    std::string what;  // for the profile's comment
};

// What the profile says of the machine.
struct Capture {
    std::vector<std::string> notes;    // comment lines, in order
    std::vector<std::string> summary;  // what the tool says of it: identity, stand-in, the utility's view
    std::vector<Dump> dumps;           // the firmware region (or its parts) first
    uint32_t ramMegabytes = 1;
    // Only when the machine's own tables cannot be planted: the board's own
    // tables stand in, with the machine's RSDP address and SMI command port.
    std::optional<vboard::AcpiProfile> acpi;
    std::optional<uint16_t> smiPort;  // [smi] port; none: the board's default
};

// Reads the machine under `root`. False with a one-line reason when dev/mem
// cannot be read or E0000h-FFFFFh holds no RSDP.
bool CaptureMachine(MachineRoot& root, Capture& capture, std::string& error);

// The board the capture describes (display adapter, SMI handler).
vboard::Profile ToProfile(const Capture& capture);

}  // namespace capture

#endif
