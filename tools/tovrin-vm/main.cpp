// tovrin-vm: runs the utility on a virtual board, as an emulator runs a DOS
// program.
#include <stdio.h>
#include <stdio_ext.h>  // __fpurge
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "app/driver.h"
#include "dos_text_stdout.h"
#include "vboard/board.h"
#include "vboard/cpu/dos_run.h"
#include "vboard/profile.h"
#include "vm_options.h"

namespace {

constexpr int kVmError = 2;
constexpr int kPowerCut = 3;

[[noreturn]] void Fail(const std::string& message) {
    fprintf(stderr, "tovrin-vm: %s\n", message.c_str());
    exit(kVmError);
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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
        fflush(stderr);
        return status;
    }

private:
    const VmOptions& options_;
    vboard::Board& board_;
    DosTextStdout stdout_;
    int realStdout_ = -1;
    bool dosText_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
    VmOptions options;
    std::string error;
    if (!ParseVmOptions(argc, argv, options, error)) {
        fprintf(stderr, "tovrin-vm: %s\nTry 'tovrin-vm --help'.\n", error.c_str());
        return kVmError;
    }
    if (options.help) {
        fputs(kVmUsage, stdout);
        return 0;
    }
    if (options.printDefaultBoard) {
        fputs(vboard::DefaultProfileText(), stdout);
        return 0;
    }

    vboard::Profile profile;
    if (options.board.empty()) {
        profile = vboard::DefaultProfile();
    } else if (!vboard::LoadProfileFile(options.board, profile, error)) {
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

    if (!options.nvram.empty() && !board.Nvram().LoadFile(options.nvram, error))
        Fail(options.nvram + ": " + error);

    struct stat st;
    if (stat(options.program.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) Fail(options.program + ": no such file");
    std::string dosProgram, hiddenName;
    if (!board.DosPathOfHostPath(options.program, dosProgram, &hiddenName)) {
        if (!hiddenName.empty())
            Fail(options.program + ": \"" + hiddenName +
                 "\" is no DOS 8.3 name (at most 8 characters, a dot and 3 more; no blank or \"*+,/:;<=>?[\\]|)");
        Fail(options.program + ": lies under no mapped drive (use --drive)");
    }

    std::vector<std::string> args;
    args.push_back(dosProgram);
    for (const std::string& a : options.arguments) args.push_back(a);
    std::vector<char*> argvDos;
    for (std::string& a : args) argvDos.push_back(&a[0]);
    argvDos.push_back(nullptr);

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
        return run.Finish(vboard::cpu::RunDosProgram(board, {options.program, dosProgram, options.arguments}, streams),
                          true);
    }
    vboard::ActiveBoard active(board);
    int status = UtilityMain(static_cast<int>(args.size()), argvDos.data());
    fflush(nullptr);  // a returning program's files are flushed, as its exit would
    _exit(run.Finish(status, true));
}
