// A fake root of a virtual board, as Linux on that board shows its firmware
// to tovrin-capture: ROOT/dev/mem with memory at its physical offsets (what
// is never planted reads as zeros up to the file's end, and cannot be read
// past it) and the kernel's copies of the ACPI tables in
// ROOT/sys/firmware/acpi/tables/.
#ifndef TOVRIN_TESTS_CAPTURE_BOARD_ROOT_H
#define TOVRIN_TESTS_CAPTURE_BOARD_ROOT_H

#include <fcntl.h>
#include <stdint.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/bytes.h"
#include "tests/support/file_io.h"  // WriteWhole
#include "vboard/board.h"
#include "vboard/firmware_layout.h"
#include "vboard/profile.h"

inline std::string RootMemPath(const std::string& root) { return root + "/dev/mem"; }
inline std::string RootTablesFolder(const std::string& root) { return root + "/sys/firmware/acpi/tables"; }

inline bool PlantRootMemory(const std::string& root, uint64_t address, const Bytes& bytes) {
    int fd = open(RootMemPath(root).c_str(), O_WRONLY | O_CREAT, 0600);
    if (fd < 0) return false;
    const bool written =
        pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(address)) == static_cast<ssize_t>(bytes.size());
    return close(fd) == 0 && written;
}

// The tables of a board as Linux exports them: by signature, the RSDT's
// entries and the FACS and DSDT of the FACP (the RSDT itself is not
// exported). False when a table could not be written.
inline bool ExportBoardTables(const vboard::Board& board, uint32_t rsdpAddress, const std::string& root) {
    const uint32_t rsdt = board.PeekPhys32(rsdpAddress + 16);
    const uint32_t rsdtLength = board.PeekPhys32(rsdt + 4);
    std::vector<uint32_t> tables;
    for (uint32_t at = 36; at + 4 <= rsdtLength; at += 4) tables.push_back(board.PeekPhys32(rsdt + at));
    for (size_t i = 0; i < tables.size(); ++i) {
        const Bytes header = board.PeekPhys(tables[i], 36);
        const std::string signature(header.begin(), header.begin() + 4);
        if (!WriteWhole(RootTablesFolder(root) + "/" + signature, board.PeekPhys(tables[i], Le32At(header, 4))))
            return false;
        if (signature == "FACP") {
            tables.push_back(board.PeekPhys32(tables[i] + 36));
            tables.push_back(board.PeekPhys32(tables[i] + 40));
        }
    }
    return true;
}

// A fake root of the board that `profileText` describes (files it names
// relative to `baseDir`): conventional memory, the firmware region and the
// ACPI table area in dev/mem, and the exported tables.
inline bool DumpBoardRoot(const std::string& profileText, const std::string& baseDir, const std::string& root,
                          std::string& error) {
    vboard::Profile profile;
    if (!vboard::LoadProfile(profileText, baseDir, profile, error)) return false;
    std::error_code failed;
    std::filesystem::create_directories(root + "/dev", failed);
    std::filesystem::create_directories(RootTablesFolder(root), failed);
    vboard::Board board(profile);
    bool planted =
        PlantRootMemory(root, 0, board.PeekPhys(0, vboard::kConventionalEnd)) &&
        PlantRootMemory(root, vboard::kFirmwareStart, board.PeekPhys(vboard::kFirmwareStart, vboard::kFirmwareSize));
    if (planted && profile.acpi) {
        const uint32_t area = vboard::AcpiTableArea(profile);
        planted = PlantRootMemory(root, area, board.PeekPhys(area, vboard::kAcpiAreaSize));
    }
    if (!planted) {
        error = RootMemPath(root) + ": cannot be written";
        return false;
    }
    if (profile.acpi && !ExportBoardTables(board, profile.acpi->rsdpAddress, root)) {
        error = RootTablesFolder(root) + ": a table cannot be written";
        return false;
    }
    return true;
}

#endif
