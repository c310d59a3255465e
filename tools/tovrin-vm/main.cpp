// tovrin-vm: runs the utility on a virtual board, as an emulator runs a DOS
// program.
#include <stdio.h>
#include <stdio_ext.h>  // __fpurge
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/pack_format.h"
#include "cpu_module.h"
#include "dos_text_stdout.h"
#include "tools/common/tool_common.h"
#include "vboard/board.h"
#include "vboard/cpu/dos_run.h"
#include "vboard/profile.h"
#include "vm_options.h"

namespace {

constexpr int kVmError = tool::kStatusUnusable;
constexpr const char* kName = "tovrin-vm";
constexpr int kPowerCut = 3;

[[noreturn]] void Fail(const std::string& message) {
    tool::Fail(kName, message);
    exit(kVmError);
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// An output path checked before the run, so that no run does its work and
// then loses what it was to write.
void CheckOutput(const char* option, const std::string& path) {
    std::string why;
    if (!tool::CheckOutputFile(path, why)) Fail(std::string(option) + " " + path + ": " + why);
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    size_t n = strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// The packed file's mark, as the utility's own scan sees it: a first
// Place_Offset whose imageOffset was patched.
bool CarriesImage(const std::string& path) {
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    Place_Offset record{};
    bool found = FindPlaceOffsetInFile(file, record);
    fclose(file);
    return found && record.imageOffset != 0;
}

// Said once, on standard error, without changing the run: a PROGRAM that
// carries no image run without /ROM:, and arguments after PROGRAM that look
// like tovrin-vm's own options (they go to the program).
void WarnAboutTheCommandLine(const VmOptions& options, const std::string& dosProgram) {
    bool rom = false;
    bool usageOnly = false;
    std::string misplaced;
    for (const std::string& a : options.arguments) {
        rom = rom || StartsWithNoCase(a, "/ROM:");
        usageOnly = usageOnly || a == "/?";
        for (size_t i = 0; i < kVmOptionNameCount; ++i) {
            const std::string name = kVmOptionNames[i];
            if (a == name || a.rfind(name + "=", 0) == 0) misplaced += (misplaced.empty() ? "" : " ") + a;
        }
    }
    if (!rom && !usageOnly && !CarriesImage(options.program)) {
        fprintf(stderr, "tovrin-vm: %s carries no flash image: pack it with tovrin-pack, or give /ROM:\n",
                dosProgram.c_str());
    }
    if (!misplaced.empty()) {
        fprintf(stderr,
                "tovrin-vm: %s after PROGRAM goes to the program, not to tovrin-vm (its options come before "
                "PROGRAM)\n",
                misplaced.c_str());
    }
}

// Everything a run has to finish on each way out: the warm boot, a return
// from the program, a machine fault.
class Run {
public:
    Run(const VmOptions& options, vboard::Board& board) : options_(options), board_(board) {}

    void StartOutput() {
        realStdout_ = dup(1);
        if (realStdout_ < 0) Fail("cannot duplicate standard output");
        board_.SetStdoutDescriptor(realStdout_);
        // On a terminal the screen shows there and the line ends do not
        // matter; redirected, the output must be the DOS program's bytes.
        if (isatty(realStdout_))
            board_.SetConsoleEcho(realStdout_);
        else if (!stdout_.Start(realStdout_))
            Fail("cannot set up standard output");
        else
            dosText_ = true;
    }

    // For the emulated program, which writes its own DOS line ends.
    int RealStdout() const { return realStdout_; }
    bool DosText() const { return dosText_; }

    // Returns the exit status after flushing the output and writing the
    // screen, and the NVRAM file when asked to keep it.
    int Finish(int status, bool saveNvram) {
        std::cout.flush();
        fflush(stdout);
        stdout_.Stop();
        board_.SetConsoleEcho(-1);
        // The program's status stays its own, as on DOS; the loss is said.
        if (stdout_.Lost()) fprintf(stderr, "tovrin-vm: standard output: the program's output was lost (write error)\n");
        std::string error;
        if (saveNvram && !options_.nvram.empty() && !board_.Nvram().SaveFile(options_.nvram, error)) {
            fprintf(stderr, "tovrin-vm: %s: %s\n", options_.nvram.c_str(), error.c_str());
            status = kVmError;
        }
        if (!options_.screen.empty()) {
            std::ofstream screen(options_.screen, std::ios::binary | std::ios::trunc);
            screen << board_.ScreenText();
            screen.close();
            if (!screen) {
                fprintf(stderr, "tovrin-vm: %s: cannot write the screen\n", options_.screen.c_str());
                status = kVmError;
            }
        }
        if (instructions_ != nullptr) {
            fprintf(stderr, "tovrin-vm: %llu instructions\n", static_cast<unsigned long long>(*instructions_));
        }
        fflush(stderr);
        return status;
    }

    // --stats: the count to report after the run.
    void ReportInstructions(const uint64_t* count) { instructions_ = count; }

private:
    const VmOptions& options_;
    vboard::Board& board_;
    DosTextStdout stdout_;
    int realStdout_ = -1;
    bool dosText_ = false;
    const uint64_t* instructions_ = nullptr;
};

}  // namespace

int main(int argc, char* argv[]) {
    VmOptions options;
    std::string error;
    if (!ParseVmOptions(argc, argv, options, error)) Fail(error + " (see tovrin-vm --help)");
    if (options.help) return tool::PrintHelp(kName, kVmUsage);
    if (options.version) return tool::PrintVersion(kName);
    if (options.printDefaultBoard) return tool::PrintHelp(kName, vboard::DefaultProfileText());

    vboard::Profile profile;
    if (options.board.empty()) {
        profile = vboard::DefaultProfile();
    } else if (!tool::CheckInputFile(options.board, error) || !vboard::LoadProfileFile(options.board, profile, error)) {
        Fail(options.board + ": " + error);
    }
    vboard::Board board(profile);

    bool driveC = false;
    for (const auto& [letter, dir] : options.drives) {
        if (!IsDirectory(dir)) Fail("--drive " + std::string(1, letter) + "=" + dir + ": no such folder");
        board.MapDrive(letter, dir);
        driveC = driveC || letter == 'C';
    }
    if (!driveC) board.MapDrive('C', ".");

    if (!options.nvram.empty()) {
        // A missing file is an empty store; one that is there must be a file.
        if (Exists(options.nvram) && !tool::CheckInputFile(options.nvram, error)) Fail(options.nvram + ": " + error);
        CheckOutput("--nvram", options.nvram);
        if (!board.Nvram().LoadFile(options.nvram, error)) Fail(options.nvram + ": " + error);
    }
    if (!options.screen.empty()) CheckOutput("--screen", options.screen);

    if (!tool::CheckInputFile(options.program, error)) Fail(options.program + ": " + error);
    std::string dosProgram, hiddenName;
    if (!board.DosPathOfHostPath(options.program, dosProgram, &hiddenName)) {
        if (!hiddenName.empty())
            Fail(options.program + ": \"" + hiddenName +
                 "\" is no DOS 8.3 name (at most 8 characters, a dot and 3 more; no blank or \"*+,/:;<=>?[\\]|)");
        Fail(options.program + ": lies under no mapped drive (use --drive)");
    }
    WarnAboutTheCommandLine(options, dosProgram);

    std::vector<std::string> args;
    args.push_back(dosProgram);
    for (const std::string& a : options.arguments) args.push_back(a);
    std::vector<char*> argvDos;
    for (std::string& a : args) argvDos.push_back(&a[0]);
    argvDos.push_back(nullptr);

    // Only a --cpu run loads the emulator.
    CpuRunner runCpu = nullptr;
    if (options.cpu && (runCpu = LoadCpuRunner(error)) == nullptr) Fail("--cpu: " + error);

    Run run(options, board);
    // The run ends inside the program on a fault or the warm boot, so the
    // handlers finish it there. Like DOS ending a program (or the machine
    // restarting), the process then ends without unwinding or freeing what
    // the program still holds: Finish has written out everything.
    board.SetFaultHandler([&](const std::string& diagnostic) {
        run.Finish(kVmError, false);
        fprintf(stderr, "tovrin-vm: machine fault: %s\n", diagnostic.c_str());
        _exit(kVmError);
    });
    board.SetResetHandler([&] {
        int status = run.Finish(0, true);
        fprintf(stderr, "tovrin-vm: warm boot (reset flag %04Xh at 0472h: %s)\n", board.ResetFlagWord(),
                board.ResetFlagAtJump() ? "warm start without memory test" : "cold start");
        _exit(status);
    });

    if (options.powerCut != 0) {
        board.SetPowerCut(options.powerCut);
        board.SetPowerCutHandler([&](uint64_t n) {
            // Output the program still buffers is lost with the power, as
            // on the machine; the firmware's variables stay as they are.
            __fpurge(stdout);
            int status = run.Finish(kPowerCut, true);
            fprintf(stderr, "tovrin-vm: power cut after operation %llu\n", static_cast<unsigned long long>(n));
            _exit(status);
        });
    }

    run.StartOutput();
    if (options.cpu) {
        vboard::cpu::DosStreams streams;
        streams.output = run.RealStdout();
        streams.commandCrLf = run.DosText();
        uint64_t instructions = 0;
        vboard::cpu::DosProgram program{options.program, dosProgram, options.arguments};
        if (options.stats) {
            program.instructions = &instructions;
            run.ReportInstructions(&instructions);
        }
        return run.Finish(runCpu(board, program, streams), true);
    }
    vboard::ActiveBoard active(board);
    int status = UtilityMain(static_cast<int>(args.size()), argvDos.data());
    fflush(nullptr);  // a returning program's files are flushed, as its exit would
    _exit(run.Finish(status, true));
}
