// The running firmware's identity on a board profile: the utility's own
// BiosIdentity, run on a virtual board built from the profile.
#include <exception>
#include <memory>
#include <new>
#include <utility>

#include "firmware/bios_identity.h"
#include "tools/tovrin-inspect/hardware_on_board.h"
#include "tools/tovrin-inspect/inspect.h"
#include "vboard/board.h"
#include "vboard/profile.h"

namespace inspect {

bool LoadBoardIdentity(const std::string& profilePath, BoardIdentity& identity, std::string& error) {
    vboard::Profile profile;
    if (!vboard::LoadProfileFile(profilePath, profile, error)) return false;
    identity = BoardIdentity{};
    identity.path = profilePath;
    try {
        vboard::Board board(std::move(profile));
        HardwareOnBoard hardware(board);
        if (!hardware.Ready()) {
            error = "out of memory";
            return false;
        }
        std::unique_ptr<BiosIdentity> bios(new (std::nothrow) BiosIdentity(hardware.Io()));
        if (!bios) {
            error = "out of memory";
            return false;
        }
        identity.found = bios->found != 0;
        if (identity.found) {
            identity.model = bios->modelNameNoDots.CStr();
            identity.minMajor = bios->minMajor;
            identity.minMinor = bios->minMinor;
        }
    } catch (const std::exception& e) {
        // The board's fault handler throws on an access the machine refuses.
        error = std::string("the board stopped: ") + e.what();
        return false;
    }
    return true;
}

}  // namespace inspect
