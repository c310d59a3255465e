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

#include "tests/support/files.h"
#include "tests/capture/board_root.h"
#include "tests/support/subprocess.h"
#include "tests/faults/request_invariant.h"
#include "tests/support/nvram_file.h"
#include "tests/support/profile_edit.h"  // BoardFile
#include "vboard/board.h"
#include "vboard/firmware_layout.h"
#include "vboard/profile.h"

// DIR/dev/mem and DIR/sys/firmware/acpi/tables/ as Linux shows them.
class FakeRoot {
public:
    explicit FakeRoot(std::string path) : path_(std::move(path)) {
        std::filesystem::create_directories(path_ + "/dev");
        std::filesystem::create_directories(TablesFolder());
    }
    const std::string& Path() const { return path_; }
    std::string MemPath() const { return RootMemPath(path_); }
    std::string TablesFolder() const { return RootTablesFolder(path_); }

    // Bytes of physical memory at their offset; what is never planted reads
    // as zeros up to the file's end, and cannot be read past it.
    void PlantMemory(uint64_t address, const Bytes& bytes) { ASSERT_TRUE(PlantRootMemory(path_, address, bytes)); }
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

// A fake root of the board that `profileText` describes.
inline void DumpBoard(const std::string& profileText, FakeRoot& root) {
    std::string error;
    ASSERT_TRUE(DumpBoardRoot(profileText, TOVRIN_BOARDS_DIR, root.Path(), error)) << error;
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
        std::vector<std::string> command = {TOVRIN_VM,
                                            "--board",
                                            board,
                                            "--nvram",
                                            drive / "nvram.toml",
                                            "--drive",
                                            "C=" + drive.Path(),
                                            drive / "UTIL/FLASH.EXE"};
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
