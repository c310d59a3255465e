// Running the utility's firmware readers on the captured board.
#include "tools/tovrin-capture/utility_view.h"

#include <stdio.h>

#include <exception>
#include <memory>
#include <new>

#include "firmware/acpi_tables.h"
#include "firmware/bios_identity.h"
#include "firmware/smi_variable_service.h"
#include "tools/tovrin-inspect/hardware_on_board.h"
#include "vboard/board.h"

namespace capture {

namespace {

// Builds a virtual board from a profile, runs three firmware readers on it and copies what they
// find into a UtilityView. ViewOnBoard owns the board and the hardware object and hands the same
// HardwareIo to each reader in turn. A reader object that cannot be allocated, or that finds
// nothing, leaves its fields at their defaults and is not an error.
void ReadIdentity(HardwareIo& io, UtilityView& view) {
    std::unique_ptr<BiosIdentity> bios(new (std::nothrow) BiosIdentity(io));
    if (!bios || bios->found == 0) return;
    view.identityFound = true;
    view.identityRecord.assign(kBiosIdRecordSize, 0);
    bios->record.Pack(view.identityRecord.data());
    view.model = bios->modelName.CStr();
    view.version = bios->versionString.CStr();
    view.date = bios->dateString.CStr();
    // The minor part is padded to two digits: 1 and 5 give "1.05".
    char minimum[16];
    snprintf(minimum, sizeof minimum, "%u.%02u", static_cast<unsigned>(bios->minMajor),
             static_cast<unsigned>(bios->minMinor));
    view.minVersion = minimum;
}

void ReadTables(HardwareIo& io, UtilityView& view) {
    std::unique_ptr<AcpiTables> tables(new (std::nothrow) AcpiTables(io));
    if (!tables || tables->found == 0) return;
    if (tables->entries == nullptr) return;
    // Entry 0 is taken as the RSDP's; a null entry leaves rsdpAddress empty.
    if (const AcpiTableEntry* rsdp = static_cast<const AcpiTableEntry*>(tables->entries->GetAt(0)))
        view.rsdpAddress = rsdp->address;
    uint32_t address = 0;
    uint32_t length = 0;
    if (tables->FindTable("FACP", address, length)) view.facpAddress = address;
}

// The port as the service that stores the request takes it.
void ReadSmiPort(HardwareIo& io, UtilityView& view) {
    std::unique_ptr<SmiVariableService> service(new (std::nothrow) SmiVariableService(io));
    if (service && service->smiCommandPort != SmiVariableService::kNoCommandPort)
        view.smiPort = service->smiCommandPort;
}

}  // namespace

// `view` is reset first, so after a failure it holds just what the readers stored before the
// fault.
bool ViewOnBoard(vboard::Profile profile, UtilityView& view, std::string& error) {
    view = UtilityView{};
    try {
        vboard::Board board(std::move(profile));
        // Declared after the board, so it is destroyed first, while the board it refers to still
        // lives.
        inspect::HardwareOnBoard hardware(board);
        if (!hardware.Ready()) {
            error = "out of memory";
            return false;
        }
        ReadIdentity(hardware.Io(), view);
        ReadTables(hardware.Io(), view);
        ReadSmiPort(hardware.Io(), view);
    } catch (const std::exception& e) {
        // a profile the board refuses, or a machine fault of the board
        error = e.what();
        return false;
    }
    return true;
}

}  // namespace capture
