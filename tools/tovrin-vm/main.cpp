// tovrin-vm: runs the utility on a virtual board, as an emulator runs a DOS
// program.
#include <signal.h>
#include <stdio.h>
#include <stdio_ext.h>  // __fpurge
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/driver.h"
#include "app/flash_request.h"
#include "app/pack_format.h"
#include "app/staging.h"  // FileSize
#include "cpu_module.h"
#include "dos_text_stdout.h"
#include "run_files.h"
#include "run_report.h"
#include "tools/common/dos_program.h"  // kDosNameRule
#include "tools/common/tool_common.h"
#include "vboard/board.h"
#include "vboard/cpu/dos_run.h"
#include "vboard/dos_name.h"
#include "vboard/profile.h"
#include "utility_arguments.h"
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

// ---- SIGINT and SIGTERM: a power cut at that moment -----------------------

volatile sig_atomic_t gSignal = 0;
vboard::Board* volatile gInterruptible = nullptr;

// Before the board takes it, nothing is stored yet: the process ends there.
void OnSignal(int number) {
    if (gSignal == 0) gSignal = number;
    vboard::Board* board = gInterruptible;
    if (board != nullptr) {
        board->RequestPowerCut();
        return;
    }
    static const char kSigint[] = "tovrin-vm: interrupted by SIGINT before the run began\n";
    static const char kSigterm[] = "tovrin-vm: interrupted by SIGTERM before the run began\n";
    const bool term = number == SIGTERM;
    ssize_t written = write(2, term ? kSigterm : kSigint, term ? sizeof kSigterm - 1 : sizeof kSigint - 1);
    (void)written;
    _exit(kPowerCut);
}

// At the start, whatever was inherited: a script's background job has
// SIGINT ignored, and a blocked signal would wait. Without SA_RESTART, so
// that a wait for input ends too.
void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigset_t both;
    sigemptyset(&both);
    sigaddset(&both, SIGINT);
    sigaddset(&both, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &both, nullptr);
}

// From here a signal cuts the board's power at its next access.
void InterruptTheBoard(vboard::Board& board) { gInterruptible = &board; }

const char* SignalName() { return gSignal == SIGTERM ? "SIGTERM" : "SIGINT"; }

// ---- the command line ------------------------------------------------------

// A word a POSIX shell takes as it is, quoted when it must be.
std::string ShellWord(const std::string& word) {
    if (!word.empty() && word.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                "0123456789_-+=./,:@%") == std::string::npos)
        return word;
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string AbsolutePath(const std::string& path) {
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) return path;
    std::string absolute = real;
    free(real);
    return absolute;
}

// The first part of a DOS path that DOS refuses as a name ("MY BIOS.BIN");
// empty when it takes each one.
std::string FirstRefusedDosName(const std::string& dosPath) {
    const size_t start = dosPath.size() >= 2 && dosPath[1] == ':' ? 2 : 0;
    std::string part, name;
    for (size_t i = start; i <= dosPath.size(); ++i) {
        if (i < dosPath.size() && dosPath[i] != '\\') {
            part += dosPath[i];
            continue;
        }
        if (!part.empty() && part != "." && part != ".." && !vboard::DosName(part, name)) return part;
        part.clear();
    }
    return "";
}

// Why text given as --nvram is no NVRAM file, when the NVRAM loader's own
// error would not say it: a binary file, a board profile.
std::string NvramMistake(const std::string& text, const std::string& path, const std::string& loadError) {
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\n' && c != '\r')
            return "a binary file, not an NVRAM file (firmware variables as TOML text)";
    }
    vboard::Profile profile;
    std::string ignored;
    if (text.find("[[variable]]") == std::string::npos &&
        vboard::LoadProfile(text, tool::FolderOf(path), profile, ignored))
        return "a board profile (as --board takes it), not an NVRAM file (firmware variables)";
    return loadError;
}

// PROGRAM lies under no mapped drive: the run would write DOSROM in its
// folder, so the way out is to map that folder or, when it cannot take
// DOSROM, to copy PROGRAM under a drive.
std::string OutsideTheDrives(const VmOptions& options) {
    const std::string program = AbsolutePath(options.program);
    const std::string folder = tool::FolderOf(program);
    std::string driveC = ".";
    bool cGiven = false;
    std::string mapped;
    for (const auto& [letter, dir] : options.drives) {
        mapped += letter;
        if (letter == 'C') {
            cGiven = true;
            driveC = dir;
        }
    }
    std::string line = options.program + ": lies under no mapped drive, and the run writes DOSROM beside it: ";
    if (access(folder.c_str(), W_OK) != 0) {
        return line + "its folder cannot be written; copy it under drive C: (cp " + ShellWord(options.program) + " " +
               ShellWord(driveC) + "/) and run the copy";
    }
    char letter = 'C';
    while (cGiven && letter < 'Z' && (letter == 'C' || mapped.find(letter) != std::string::npos)) ++letter;
    return line + "map its folder, --drive " + ShellWord(std::string(1, letter) + "=" + folder);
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

// A sound PackTrailer at the file's end: the utility refuses such a /ROM: file.
bool EndsInPackTrailer(const std::string& path) {
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    uint32_t size = 0;
    bool ends = FileSize(file, size) && FileEndsInPackTrailer(file, size);
    fclose(file);
    return ends;
}

bool IsVmOption(const std::string& a) {
    for (size_t i = 0; i < kVmOptionNameCount; ++i) {
        const std::string name = kVmOptionNames[i];
        if (a == name || a.rfind(name + "=", 0) == 0) return true;
    }
    return false;
}

// Said on standard error, without changing the run: a PROGRAM that carries
// no image run without /ROM:, a /ROM: file the host cannot read, and each
// argument the utility will ignore (a typo such as /NRR would otherwise
// warm-boot a real board unannounced).
void WarnAboutTheCommandLine(const VmOptions& options, const std::string& dosProgram, const std::string& romDos,
                             const std::string& romHost) {
    const bool usageOnly = HasArgument(options.arguments, "/?");
    const bool rom = RomArgumentIndex(options.arguments) >= 0;
    const bool cancel = Cancels(options.arguments);
    if (!rom && !usageOnly && !cancel && !CarriesImage(options.program)) {
        fprintf(stderr, "tovrin-vm: %s carries no flash image: pack it with tovrin-pack, or give /ROM:\n",
                dosProgram.c_str());
    }
    // Said beside the utility's own message that the image does not open.
    const bool opensRom = rom && !usageOnly && !cancel;
    std::string why;
    const std::string refused = FirstRefusedDosName(romDos);
    if (opensRom && romHost.empty() && !refused.empty()) {
        fprintf(stderr, "tovrin-vm: the /ROM: image %s: \"%s\" is no DOS 8.3 name (%s)\n", romDos.c_str(),
                refused.c_str(), tool::kDosNameRule);
    } else if (opensRom && romHost.empty()) {
        fprintf(stderr, "tovrin-vm: the /ROM: image %s lies on no mapped drive or in no folder on one\n",
                romDos.c_str());
    } else if (opensRom && !tool::CheckInputFile(romHost, why)) {
        fprintf(stderr, "tovrin-vm: the /ROM: image %s is %s on the host: %s\n", romDos.c_str(), romHost.c_str(),
                why.c_str());
    } else if (opensRom && EndsInPackTrailer(romHost)) {
        fprintf(stderr,
                "tovrin-vm: the /ROM: image %s ends in a PackTrailer: a packed file or a staged DOSROM, not a plain "
                "image (run a packed file itself, without /ROM:)\n",
                romDos.c_str());
    }
    for (const IgnoredArgument& a : IgnoredArguments(options.arguments)) {
        fprintf(stderr, "tovrin-vm: the utility ignores %s (%s)\n", a.argument.c_str(),
                IsVmOption(a.argument) ? "tovrin-vm's own options come before PROGRAM" : a.why.c_str());
    }
}

// ---- the run -----------------------------------------------------------------

// How a run ended, for the exit status, the files and the report: one
// builder for each way.
struct Ending {
    const char* ended;     // the report's "ended"
    int status;            // tovrin-vm's exit status
    bool saveNvram;        // the store as the run left it is written out
    std::string fault;     // the machine fault's diagnostic
    std::string cutCause;  // "--power-cut", "SIGINT", "SIGTERM"

    static Ending Returned(int status) { return {"returned", status, true, "", ""}; }
    static Ending WarmBoot() { return {"warm boot", 0, true, "", ""}; }
    // What the fault left stored is not saved.
    static Ending MachineFault(const std::string& diagnostic) {
        return {"machine fault", kVmError, false, diagnostic, ""};
    }
    static Ending PowerCut() { return {"power cut", kPowerCut, true, "", "--power-cut"}; }
    static Ending Interrupted(const char* signal) { return {"interrupted", kPowerCut, true, "", signal}; }
};

// Everything a run has to finish on each way out: the warm boot, a return
// from the program, a machine fault, a power cut.
class Run {
public:
    Run(const VmOptions& options, vboard::Board& board, NvramFile& nvram, RunSummary& summary)
        : options_(options), board_(board), nvram_(nvram), summary_(summary) {}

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
        dosromBefore_ = StampOf(summary_.dosromHost);
    }

    // For the emulated program, which writes its own DOS line ends.
    int RealStdout() const { return realStdout_; }
    bool DosText() const { return dosText_; }

    // Returns the exit status after flushing the output and writing the
    // NVRAM file (when the ending keeps it), the screen and the report.
    int Finish(const Ending& ending) {
        int status = ending.status;
        // What the program wrote is on the host before anything looks at it.
        board_.Disk().WriteOutTail();
        std::cout.flush();
        fflush(stdout);
        stdout_.Stop();
        board_.SetConsoleEcho(-1);
        // The program's status stays its own, as on DOS; the loss is said.
        if (stdout_.Lost())
            fprintf(stderr, "tovrin-vm: standard output: the program's output was lost (write error)\n");
        std::string why;
        if (!options_.nvram.empty()) {
            if (!ending.saveNvram) {
                nvram_.Abandon();
            } else if (nvram_.Save(board_.Nvram().SaveText(), why)) {
                summary_.nvramSaved = true;
            } else {
                fprintf(stderr, "tovrin-vm: --nvram %s: cannot save the store: %s\n", options_.nvram.c_str(),
                        why.c_str());
                status = kVmError;
            }
        }
        if (!options_.screen.empty()) {
            const std::string text = board_.ScreenText();
            const std::vector<uint8_t> bytes(text.begin(), text.end());
            if (!tool::WriteFileReplacing(options_.screen, {&bytes}, why)) {
                fprintf(stderr, "tovrin-vm: --screen %s: cannot write the screen: %s\n", options_.screen.c_str(),
                        why.c_str());
                status = kVmError;
            }
        }
        if (!options_.report.empty()) status = WriteReport(ending, status);
        if (instructions_ != nullptr) {
            fprintf(stderr, "tovrin-vm: %llu instructions\n", static_cast<unsigned long long>(*instructions_));
        }
        fflush(stderr);
        return status;
    }

    // --stats: the count to report after the run.
    void ReportInstructions(const uint64_t* count) { instructions_ = count; }

private:
    int WriteReport(const Ending& ending, int status) {
        summary_.ended = ending.ended;
        summary_.status = status;
        summary_.operations = board_.OperationCount();
        summary_.fault = ending.fault;
        summary_.cutCause = ending.cutCause;
        summary_.dosromWritten = WrittenSince(dosromBefore_, StampOf(summary_.dosromHost));
        vboard::Guid guid;
        std::copy(kFlashRequestGuid, kFlashRequestGuid + kFlashRequestGuidSize, guid.begin());
        if (const vboard::NvramVariable* request = board_.Nvram().Find(kFlashRequestName, guid))
            summary_.request = request->data;
        const std::string text = ReportText(summary_);
        const std::vector<uint8_t> bytes(text.begin(), text.end());
        std::string why;
        if (tool::WriteFileReplacing(options_.report, {&bytes}, why)) return status;
        fprintf(stderr, "tovrin-vm: --report %s: cannot write the report: %s\n", options_.report.c_str(), why.c_str());
        return kVmError;
    }

    const VmOptions& options_;
    vboard::Board& board_;
    NvramFile& nvram_;
    RunSummary& summary_;
    DosTextStdout stdout_;
    FileStamp dosromBefore_;
    int realStdout_ = -1;
    bool dosText_ = false;
    const uint64_t* instructions_ = nullptr;
};

}  // namespace

int main(int argc, char* argv[]) {
    CatchInterrupts();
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

    if (!tool::CheckInputFile(options.program, error)) Fail(options.program + ": " + error);
    std::string dosProgram, hiddenName;
    if (!board.DosPathOfHostPath(options.program, dosProgram, &hiddenName)) {
        if (!hiddenName.empty())
            Fail(options.program + ": \"" + hiddenName + "\" is no DOS 8.3 name (" + tool::kDosNameRule + ")");
        Fail(OutsideTheDrives(options));
    }

    // The files the run reads and stages, which no output may be.
    RunSummary summary;
    summary.program = dosProgram;
    const std::string imageDos = ImageDosPath(dosProgram, options.arguments);
    summary.dosromDos = DosromDosPath(imageDos);
    if (!board.ResolveDosPath(summary.dosromDos, summary.dosromHost)) summary.dosromHost.clear();
    std::vector<RunFile> inputs = {{"PROGRAM", options.program}, {"--board", options.board}};
    std::string romHost;
    if (RomArgumentIndex(options.arguments) >= 0) {
        if (!board.ResolveDosPath(imageDos, romHost)) romHost.clear();
        inputs.push_back({"the /ROM: image " + imageDos, romHost});
    }
    std::vector<OutputFile> outputs;
    if (!options.nvram.empty()) outputs.push_back({"--nvram", options.nvram});
    if (!options.screen.empty()) outputs.push_back({"--screen", options.screen});
    if (!options.report.empty()) outputs.push_back({"--report", options.report});
    error = CheckOutputs(outputs, inputs, summary.dosromHost);
    if (!error.empty()) Fail(error);
    // From here on the report is this run's or absent.
    if (!options.report.empty() && !tool::RemoveOutputFile(options.report, error))
        Fail("--report " + options.report + ": cannot remove the earlier report: " + error);

    // The folder DOSROM is staged in, held for the run.
    FolderLocks folders;
    if (!summary.dosromHost.empty()) {
        const std::string folder = tool::FolderOf(summary.dosromHost);
        if (!folders.Lock(folder, error)) Fail("DOSROM's folder " + folder + ": " + error);
        error = CheckStagingNames(folder);
        if (!error.empty()) Fail(error);
    }

    InterruptTheBoard(board);
    NvramFile nvram;
    if (!options.nvram.empty()) {
        // A missing file is an empty store; one that is there must be a file.
        if (Exists(options.nvram) && !tool::CheckInputFile(options.nvram, error)) Fail(options.nvram + ": " + error);
        std::string text;
        if (!nvram.Open(options.nvram, vboard::kEmptyNvramText, text, error))
            Fail("--nvram " + options.nvram + ": " + error);
        if (!board.Nvram().LoadText(text, error)) {
            nvram.Abandon();
            Fail(options.nvram + ": " + NvramMistake(text, options.nvram, error));
        }
    }
    WarnAboutTheCommandLine(options, dosProgram, imageDos, romHost);

    std::vector<std::string> args;
    args.push_back(dosProgram);
    for (const std::string& a : options.arguments) args.push_back(a);
    std::vector<char*> argvDos;
    for (std::string& a : args) argvDos.push_back(&a[0]);
    argvDos.push_back(nullptr);

    // Only a --cpu run loads the emulator.
    CpuRunner runCpu = nullptr;
    if (options.cpu && (runCpu = LoadCpuRunner(error)) == nullptr) {
        nvram.Abandon();
        Fail("--cpu: " + error);
    }

    Run run(options, board, nvram, summary);
    // The run ends inside the program on a fault, the warm boot or a power
    // cut, so the handlers finish it there. Like DOS ending a program (or
    // the machine restarting), the process then ends without unwinding or
    // freeing what the program still holds: Finish has written out
    // everything.
    board.SetFaultHandler([&](const std::string& diagnostic) {
        run.Finish(Ending::MachineFault(diagnostic));
        fprintf(stderr, "tovrin-vm: machine fault: %s\n", diagnostic.c_str());
        _exit(kVmError);
    });
    board.SetResetHandler([&] {
        int status = run.Finish(Ending::WarmBoot());
        fprintf(stderr, "tovrin-vm: warm boot (reset flag %04Xh at 0472h: %s)\n", board.ResetFlagWord(),
                board.ResetFlagAtJump() ? "warm start without memory test" : "cold start");
        _exit(status);
    });
    // DOS ends the program (an "abort" at a disk error): its exit code.
    board.SetExitHandler([&](int code) {
        fflush(nullptr);
        _exit(run.Finish(Ending::Returned(code)));
    });
    if (options.powerCut != 0) board.SetPowerCut(options.powerCut);
    board.SetPowerCutHandler([&](uint64_t n) {
        // Output the program still buffers is lost with the power, as on
        // the machine; the firmware's variables stay as they are.
        __fpurge(stdout);
        const bool interrupted = gSignal != 0;
        int status = run.Finish(interrupted ? Ending::Interrupted(SignalName()) : Ending::PowerCut());
        if (interrupted) {
            fprintf(stderr, "tovrin-vm: interrupted by %s: the run ended as a power cut after operation %llu would\n",
                    SignalName(), static_cast<unsigned long long>(n));
        } else {
            fprintf(stderr, "tovrin-vm: power cut after operation %llu\n", static_cast<unsigned long long>(n));
        }
        _exit(status);
    });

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
        int status = runCpu(board, program, streams);
        return run.Finish(Ending::Returned(status));
    }
    vboard::ActiveBoard active(board);
    int status = UtilityMain(static_cast<int>(args.size()), argvDos.data());
    fflush(nullptr);  // a returning program's files are flushed, as its exit would
    _exit(run.Finish(Ending::Returned(status)));
}
