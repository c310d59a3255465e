// Fuzz target: whole runs of the utility (UtilityMain, in process, on the
// default virtual board) on arbitrary packed files and images, with and
// without an earlier run's request. Whatever the file holds, a request left
// in NVRAM must point at a complete DOSROM holding the image it was made for.
//
// Input: a selector byte (mode and options), then the file's bytes: the
// packed program itself, or the "/ROM:" image.
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/driver.h"
#include "tests/faults/request_invariant.h"
#include "tests/support/request_variable.h"
#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "vboard/board.h"
#include "vboard/profile.h"

namespace {

// The earlier run's image and its request: flags 0010h ("/GBE"), offset 24.
const Bytes kPreviousImage(3000, 0x77);

class RunBench {
public:
    RunBench()
        : drive_(FuzzScratchFolder()),
          util_(MadeFolder(drive_ + "/UTIL")),
          program_(util_ + "/FLASH.EXE"),
          image_(util_ + "/BIOS.BIN") {}
    const std::string& Drive() const { return drive_; }
    const std::string& Util() const { return util_; }
    // The files a run reads: the packed program, the "/ROM:" image.
    FuzzFile& Program() { return program_; }
    FuzzFile& Image() { return image_; }

    // A board as it comes up, for one input: from the default profile,
    // read once. The board goes with the input, so that a run frees what it
    // allocates (libFuzzer runs a leak check after every run that does not).
    std::unique_ptr<vboard::Board> FreshBoard() const {
        auto board = std::make_unique<vboard::Board>(profile_);
        board->MapDrive('C', drive_);
        return board;
    }

private:
    static std::string MadeFolder(const std::string& path) {
        std::filesystem::create_directory(path);
        return path;
    }

    std::string drive_;
    std::string util_;
    FuzzFile program_;
    FuzzFile image_;
    const vboard::Profile profile_ = vboard::DefaultProfile();
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static RunBench* bench = new RunBench();
    FuzzInput in(data, size);
    const uint8_t selector = in.U8();
    const Bytes file = in.Rest();
    const bool rom = selector & 0x01;
    const bool previous = selector & 0x02;
    const bool noCheck = selector & 0x04;
    const bool all = selector & 0x08;

    // The earlier run's DOSROM replaces whatever the last input left; without
    // one there is none.
    static const Bytes previousDosrom = ExpectedRomDosrom(kPreviousImage);
    static const Bytes previousRequest = EncodeFlashRequest(0x0010, 24, "\\UTIL\\DOSROM");
    const std::string dosrom = bench->Util() + "/DOSROM";
    if (previous) {
        WriteFuzzFile(dosrom, previousDosrom);
    } else {
        FUZZ_CHECK(unlink(dosrom.c_str()) == 0 || errno == ENOENT);
    }
    (rom ? bench->Image() : bench->Program()).Replace(file);

    std::unique_ptr<vboard::Board> fresh = bench->FreshBoard();
    vboard::Board& board = *fresh;
    std::vector<KnownRequest> known;
    if (previous) {
        board.Nvram().Set(RequestVariable(previousRequest));
        known.push_back({"the earlier run's request", previousRequest, kPreviousImage});
    }

    std::vector<const char*> argv = {"C:\\UTIL\\FLASH.EXE", "/NR", "/S"};
    if (rom) argv.push_back("/ROM:BIOS.BIN");
    if (noCheck) argv.push_back("/X");
    if (all) argv.push_back("/ALL");
    argv.push_back(nullptr);
    int status;
    {
        vboard::ActiveBoard active(board);
        status = UtilityMain(static_cast<int>(argv.size() - 1), const_cast<char**>(argv.data()));
        // An early exit leaves the globals to the process end; a completed
        // run has released them already and cleared the pointers.
        ReleaseGlobals();
    }
    FUZZ_CHECK(status == 0 || status == 1);

    // The request this run may have stored, and the image it is for.
    int mine = -1;
    uint16_t flags = static_cast<uint16_t>((noCheck || all ? 0x0002 : 0) | (all ? 0x0008 : 0));
    if (rom) {
        mine = static_cast<int>(known.size());
        known.push_back({"this run's request", EncodeFlashRequest(flags, 24, "\\UTIL\\DOSROM"), file});
    } else {
        long at = FirstPlaceOffset(file);
        if (at >= 0) {
            uint32_t offset = Le32At(file, static_cast<size_t>(at) + 8);
            Bytes image;
            if (file.size() >= 32 && offset <= file.size() - 32) image.assign(file.begin() + offset, file.end() - 32);
            mine = static_cast<int>(known.size());
            known.push_back({"this run's request", EncodeFlashRequest(flags, offset, "\\UTIL\\DOSROM"), image});
        }
    }

    // A completed run stored its own request; a failed one none, or left the
    // earlier one standing.
    const vboard::NvramVariable* stored = FindRequest(board.Nvram());
    if (status == 0) FUZZ_CHECK(stored != nullptr);
    if (stored != nullptr) {
        FUZZ_CHECK(stored->attributes == 7);
        InvariantReport report = CheckRequestData(stored->data, bench->Drive(), known);
        if (!report.holds) fprintf(stderr, "invariant: %s\n", report.failure.c_str());
        FUZZ_CHECK(report.holds);
        FUZZ_CHECK((report.known == mine) == (status == 0));
    }
    return 0;
}
