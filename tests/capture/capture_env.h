// Test support for tovrin-capture: a fake root (dev/mem with memory at its
// physical offsets, sys/firmware/acpi/tables/), the tools as subprocesses,
// and a dry run of a packed file on a board profile.
#ifndef TOVRIN_TESTS_CAPTURE_CAPTURE_ENV_H
#define TOVRIN_TESTS_CAPTURE_CAPTURE_ENV_H

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdint.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/app/test_files.h"
#include "tests/e2e/subprocess.h"
#include "tests/faults/request_invariant.h"
#include "vboard/board.h"
#include "vboard/firmware_layout.h"
#include "vboard/profile.h"

inline uint32_t Le32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// DIR/dev/mem and DIR/sys/firmware/acpi/tables/ as Linux shows them.
class FakeRoot {
public:
    explicit FakeRoot(std::string path) : path_(std::move(path)) {
        std::filesystem::create_directories(path_ + "/dev");
        std::filesystem::create_directories(TablesFolder());
    }
    const std::string& Path() const { return path_; }
    std::string MemPath() const { return path_ + "/dev/mem"; }
    std::string TablesFolder() const { return path_ + "/sys/firmware/acpi/tables"; }

    // Bytes of physical memory at their offset; what is never planted reads
    // as zeros up to the file's end, and cannot be read past it.
    void PlantMemory(uint64_t address, const Bytes& bytes) {
        int fd = open(MemPath().c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(address)),
                  static_cast<ssize_t>(bytes.size()));
        close(fd);
    }
    Bytes ReadMemory(uint64_t address, uint32_t count) const {
        Bytes bytes(count);
        int fd = open(MemPath().c_str(), O_RDONLY);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(pread(fd, bytes.data(), count, static_cast<off_t>(address)), static_cast<ssize_t>(count));
        close(fd);
        return bytes;
    }
    // Memory ends at `size`: a read beyond it fails, as a refused page does.
    void CutMemory(uint64_t size) { ASSERT_EQ(truncate(MemPath().c_str(), static_cast<off_t>(size)), 0); }

    void ExportTable(const std::string& name, const Bytes& bytes) { WriteBytes(TablesFolder() + "/" + name, bytes); }

private:
    std::string path_;
};

inline std::string BoardFile(const std::string& name) { return std::string(TOVRIN_BOARDS_DIR) + "/" + name; }

// The tables of a board as Linux exports them: by signature, the RSDT's
// entries and the FACS and DSDT of the FACP (the RSDT itself is not exported).
inline void ExportTables(const vboard::Board& board, uint32_t rsdpAddress, FakeRoot& root) {
    const uint32_t rsdt = board.PeekPhys32(rsdpAddress + 16);
    const uint32_t rsdtLength = board.PeekPhys32(rsdt + 4);
    std::vector<uint32_t> tables;
    for (uint32_t at = 36; at + 4 <= rsdtLength; at += 4) tables.push_back(board.PeekPhys32(rsdt + at));
    for (size_t i = 0; i < tables.size(); ++i) {
        const Bytes header = board.PeekPhys(tables[i], 36);
        const std::string signature(header.begin(), header.begin() + 4);
        root.ExportTable(signature, board.PeekPhys(tables[i], Le32(header, 4)));
        if (signature == "FACP") {
            tables.push_back(board.PeekPhys32(tables[i] + 36));
            tables.push_back(board.PeekPhys32(tables[i] + 40));
        }
    }
}

// A fake root of the board that `profileText` describes: conventional
// memory, the firmware region and the ACPI table area in dev/mem.
inline void DumpBoard(const std::string& profileText, FakeRoot& root) {
    vboard::Profile profile;
    std::string error;
    ASSERT_TRUE(vboard::LoadProfile(profileText, TOVRIN_BOARDS_DIR, profile, error)) << error;
    vboard::Board board(profile);
    root.PlantMemory(0, board.PeekPhys(0, vboard::kConventionalEnd));
    root.PlantMemory(vboard::kFirmwareStart, board.PeekPhys(vboard::kFirmwareStart, vboard::kFirmwareSize));
    if (!profile.acpi) return;
    const uint32_t area = vboard::AcpiTableArea(profile);
    root.PlantMemory(area, board.PeekPhys(area, vboard::kAcpiAreaSize));
    ExportTables(board, profile.acpi->rsdpAddress, root);
}

// The names in a folder, for "nothing was written".
inline std::set<std::string> FolderNames(const std::string& folder) {
    std::set<std::string> names;
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator(folder, failed)) names.insert(entry.path().filename());
    return names;
}

inline RunResult RunTool(const std::vector<std::string>& args, const std::string& workDir) {
    return RunProgram(args, workDir, workDir, 60);
}

inline RunResult Capture(const std::string& root, const std::string& output, const std::string& workDir) {
    return RunTool({TOVRIN_CAPTURE, "--root", root, "-o", output}, workDir);
}

// What a dry run of the packed file on a board leaves: the status, the
// program's output, DOSROM and the firmware variables.
struct DryRun {
    int status = -1;
    std::string out;
    std::string err;
    bool hasDosrom = false;
    Bytes dosrom;
    std::vector<NvramEntry> variables;
};

// A packed file made of the stand-in program and a sample image, and dry
// runs of it, each on a fresh drive C: and NVRAM store.
class PackedFile {
public:
    PackedFile() {
        const std::string image = work_ / "image.bin";
        const std::string program = work_ / "PROGRAM.EXE";
        EXPECT_EQ(RunTool({TOVRIN_MKIMAGE, "--size", "256K", "-o", image}, work_.Path()).status, 0);
        EXPECT_EQ(RunTool({TOVRIN_PACK, "--stand-in", "-o", program}, work_.Path()).status, 0);
        EXPECT_EQ(
            RunTool({TOVRIN_PACK, "--allow-stand-in", program, image, "-o", work_ / "FLASH.EXE"}, work_.Path()).status,
            0);
        bytes_ = ReadBytes(work_ / "FLASH.EXE");
    }
    const Bytes& Bytes_() const { return bytes_; }

    DryRun Run(const std::string& board, const std::vector<std::string>& args = {"/NR"}) {
        ScratchFolder drive;
        std::filesystem::create_directory(drive / "UTIL");
        WriteBytes(drive / "UTIL/FLASH.EXE", bytes_);
        std::vector<std::string> command = {TOVRIN_VM, "--board", board, "--nvram", drive / "nvram.toml",
                                            "--drive", "C=" + drive.Path(), drive / "UTIL/FLASH.EXE"};
        command.insert(command.end(), args.begin(), args.end());
        RunResult r = RunTool(command, work_.Path());
        DryRun run;
        run.status = r.status;
        run.out = r.out;
        run.err = r.err;
        run.hasDosrom = FileExists(drive / "UTIL/DOSROM");
        run.dosrom = ReadBytes(drive / "UTIL/DOSROM");
        std::string error;
        EXPECT_TRUE(ReadNvramFile(drive / "nvram.toml", run.variables, error)) << error;
        return run;
    }

private:
    ScratchFolder work_;
    Bytes bytes_;
};

// The board profile's comments as one text, every run of blanks and line
// breaks one blank, so that a note reads the same however it was wrapped.
inline std::string Comments(const std::string& profile) {
    std::string text;
    size_t at = 0;
    while (at < profile.size()) {
        size_t end = profile.find('\n', at);
        if (end == std::string::npos) end = profile.size();
        if (profile[at] == '#') text += " " + profile.substr(at + 1, end - at - 1);
        at = end + 1;
    }
    std::string joined;
    for (char c : text) {
        if (c == ' ' && (joined.empty() || joined.back() == ' ')) continue;
        joined += c;
    }
    return joined;
}

#endif
