// The driver: one pass from the options to the flash request and the restart.
//
// UtilityMain runs the steps below in order; each returns kGoOn or the
// outcome that ends the run, and EndRun turns every outcome into its message,
// its channel, its release of the globals (or the deliberate lack of one) and
// its exit code.
#include "app/driver.h"

#include <new>
#include <stdio.h>
#include <string.h>
#include <iostream>

#include "app/command_line.h"
#include "app/dos_path.h"  // LastDosName
#include "app/flash_request.h"
#include "app/globals.h"
#include "app/image_pass.h"
#include "app/pack_format.h"
#include "app/progress_line.h"
#include "app/rom_check.h"
#include "app/staging.h"
#include "app/utility_options.h"
#include "firmware/bios_identity.h"
#include "firmware/smi_variable_service.h"
#include "hw/flat_memory.h"
#include "hw/hardware_io.h"
#include "platform/platform.h"  // GetDiskSpace, OpenFile, RemoveFile, ResetDisk, RunCommandProcessor, ...
#include "text/console_log.h"
#include "text/string.h"

const char* const kUsageLines[kUsageLineCount] = {
    "\nUsage: Tovrin <Option1 Option2 ...>\n",   "\t/ALL     - Set all flags\n",
    "\t/C       - For BIOS QT Aging\n",          "\t/X       - For Burnning BIOS Without Checking\n",
    "\t/ME      - For Updating ME Driver\n",     "\t/S       - Running Silent\n",
    "\t/GBE     - For Intel Lan Firmware\n",     "\t/HOLE    - For Burning Special Data\n",
    "\t/ROM:XXX - Assign a ROM file\n",          "\t/NR      - Don't reboot after process done\n",
    "\t/CANCEL  - Take back a pending update\n",
};

namespace {

constexpr uint16_t kDisplayStatusPort = 0x3DA;
constexpr uint8_t kNoDisplayAdapter = 0xFF;
constexpr uint8_t kBannerColour = 14;  // yellow
constexpr uint8_t kTextColour = 7;     // light grey
constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kResetFlagOffset = 0x0072;
constexpr uint16_t kWarmStartFlag = 0x1234;
constexpr char kCheckingLabel[] = "Checking the BIOS file";

// The hardware access object made before the banner: ReleaseGlobals leaves
// it, on purpose, and on DOS the process end frees it; a later UtilityMain
// in the same host process deletes it before it starts.
HardwareIo* gFirstHardwareIo = nullptr;

// How a step ends: kGoOn, or the way the whole run ends.
enum class Outcome : uint8_t {
    kGoOn,
    kUsage,  // "/?"
    kOutOfMemory,
    kMemoryManager,    // DOS runs in virtual-8086 mode
    kNotThisPlatform,  // no valid identity record
    kNoImageFile,      // the image file does not open
    kImageUnreadable,  // its size cannot be had
    kImageEmpty,       // a file of 0 bytes
    kRomIsPacked,      // "/ROM:" names a packed file or a staged DOSROM
    kNoMatchingModel,
    kVersionTooLow,
    kImageIsDosrom,
    kNoPlaceOffset,
    kPackedFileDamaged,
    kWithdrawalRefused,  // an earlier request may still be stored
    kCopyFailed,
    kWriteFailed,
    kRequestStored,
    kNothingPending,  // "/CANCEL" without a stored request
    kCancelled,       // "/CANCEL": the stored request withdrawn
};

// What the steps hand on to each other.
struct Run {
    Run(int count, char** arguments) : argc(count), argv(arguments) {}

    int argc;
    char** argv;
    UtilityOptions options;
    String modelName;  // the running firmware's, from the second scan
    int16_t minMajor = 0;
    int16_t minMinor = 0;
    String imagePath;
    FILE* image = nullptr;  // open from OpenImage to the commit
    uint32_t imageSize = 0;
    Staging* staging = nullptr;  // DOSROM, from OpenImage to the end of the run
    PassResult pass;
    RomCheckResult verdict = RomCheckResult::Compatible;
    bool newFileWritten = false;
};

UtilityOptions OptionsOf(CommandLine& commandLine) {
    UtilityOptions options;
    options.qtAging = commandLine.HasOption("/C");
    options.noCheck = commandLine.HasOption("/X");
    options.updateMe = commandLine.HasOption("/ME");
    if (commandLine.HasOption("/ALL")) {
        options.allFlags = true;
        options.noCheck = true;
    }
    options.updateGbe = commandLine.HasOption("/GBE");
    options.burnHole = commandLine.HasOption("/HOLE");
    options.qelOption = commandLine.HasOption("/QEL");
    options.silent = commandLine.HasOption("/S");
    options.romGiven = commandLine.IndexOfPrefix("/ROM:") != -1;
    if (commandLine.HasOption("/NR")) options.reboot = false;
    options.cancel = commandLine.HasOption("/CANCEL");
    return options;
}

// A cleared pointer makes a second release harmless.
template <typename T>
void DeleteAndClear(T*& object) {
    if (object != nullptr) {
        delete object;
        object = nullptr;
    }
}

void CloseImage(Run& run) {
    if (run.image != nullptr) {
        fclose(run.image);
        run.image = nullptr;
    }
}

// ---- The steps ----------------------------------------------------------

Outcome ReadOptions(Run& run) {
    gCommandLine = new (std::nothrow) CommandLine(run.argc, run.argv);
    // An incomplete list could miss an option that was typed.
    if (gCommandLine == nullptr || !gCommandLine->IsComplete()) return Outcome::kOutOfMemory;
    run.options = OptionsOf(*gCommandLine);
    return gCommandLine->HasOption("/?") ? Outcome::kUsage : Outcome::kGoOn;
}

// Under a memory manager the switch to flat real mode would be stopped
// (usually with the manager's own exception screen): nothing is touched.
Outcome RefuseVirtual8086Mode(Run&) {
    return FlatMemory::InVirtual8086Mode() ? Outcome::kMemoryManager : Outcome::kGoOn;
}

// Hardware access, and the console log when a display answers.
Outcome StartHardware(Run&) {
    gHardwareIo = new (std::nothrow) HardwareIo();
    if (gHardwareIo == nullptr) return Outcome::kOutOfMemory;
    if (gHardwareIo->InPort8(kDisplayStatusPort) != kNoDisplayAdapter) {
        // Without storage for it the run goes on as without a display.
        gConsoleLog = new (std::nothrow) ConsoleLog();
    }
    return Outcome::kGoOn;
}

Outcome ShowBanner(Run& run) {
    if (!run.options.silent) {
        std::cout << TextColour(kBannerColour) << "Tovrin "
                  << "v1.0.24" << TextColour(kTextColour);
        printf("\n\r");
    }
    return Outcome::kGoOn;
}

Outcome FindFirmware(Run& run) {
    // A second hardware access object, on purpose: its construction opens A20,
    // switches to flat mode and probes the machine once more. The first is
    // left by ReleaseGlobals on purpose; it is kept only so that it is no lost block.
    HardwareIo* hardwareIo = new (std::nothrow) HardwareIo();
    if (hardwareIo != nullptr) {
        gFirstHardwareIo = gHardwareIo;
        gHardwareIo = hardwareIo;
    }

    // The running firmware's identity. The model name and the minimum version
    // come from a second scan, not from gBiosIdentity: intended.
    gBiosIdentity = new (std::nothrow) BiosIdentity(*gHardwareIo);
    if (gBiosIdentity == nullptr) return Outcome::kOutOfMemory;
    if (gBiosIdentity->found == 0) return Outcome::kNotThisPlatform;
    BiosIdentity* identity = new (std::nothrow) BiosIdentity(*gHardwareIo);
    if (identity == nullptr) return Outcome::kOutOfMemory;
    run.modelName = identity->modelNameNoDots;
    run.minMajor = static_cast<int16_t>(identity->minMajor);
    run.minMinor = static_cast<int16_t>(identity->minMinor);
    delete identity;
    return Outcome::kGoOn;
}

ImageForm FormOf(const UtilityOptions& options) {
    return options.romGiven ? ImageForm::kPlainImage : ImageForm::kPacked;
}

Outcome OpenImage(Run& run) {
    run.imagePath = ResolveImagePath(run.argv[0], *gCommandLine, run.options.romGiven);
    // The command line has answered its last question: its 16 argument
    // slots (8 KB) make room for the check's larger block.
    DeleteAndClear(gCommandLine);
    if (!run.options.silent) printf("PackFilePath=%s\n", run.imagePath.CStr());
    run.image = platform::OpenFile(run.imagePath.CStr(), "rb");
    if (run.image == nullptr) return Outcome::kNoImageFile;
    if (!FileSize(run.image, run.imageSize)) return Outcome::kImageUnreadable;
    // An empty file holds no image, whatever the options.
    if (run.imageSize == 0) return Outcome::kImageEmpty;
    run.staging = new (std::nothrow) Staging(run.imagePath, run.imageSize, FormOf(run.options));
    if (run.staging == nullptr) return Outcome::kOutOfMemory;
    if (run.staging->PlainImageIsStaged(run.image)) {
        return run.staging->ImageIsDosrom() ? Outcome::kImageIsDosrom : Outcome::kRomIsPacked;
    }
    return Outcome::kGoOn;
}

// The pass, a copy in place and the read-back show how far they are, on the
// screen only.
bool ShowsProgress(const UtilityOptions& options) { return !options.silent && gConsoleLog != nullptr; }

// The one read of the image file: the check (unless "/X" or "/ALL"), the
// packed file's records and digest, and the copy into the new file beside
// DOSROM, block by block. Nothing is decided here; every finding waits for
// the verdict's messages, which come first.
Outcome ReadImage(Run& run) {
    if (!run.options.noCheck && !run.options.silent) printf("Finding model name...\n");
    ImagePass pass(run.image, run.imageSize, run.staging->Form());
    run.staging->Plan(pass);

    RomCheckRules rules(run.minMajor, run.minMinor, run.modelName);
    ProgressLine progress(ShowsProgress(run.options));
    progress.Begin(kCheckingLabel, run.imageSize);
    run.pass = pass.Run(run.options.noCheck ? nullptr : &rules, &progress);
    progress.End();

    run.newFileWritten = run.staging->FinishPass();
    if (run.pass.ending == PassEnding::kNoMemory) return Outcome::kOutOfMemory;
    if (run.pass.ending == PassEnding::kIncomplete) return Outcome::kImageUnreadable;
    run.verdict = rules.result;
    return Outcome::kGoOn;
}

// The verdict of the check, unless "/X" or "/ALL".
Outcome JudgeImage(Run& run) {
    if (run.options.noCheck) return Outcome::kGoOn;
    switch (run.verdict) {
    case RomCheckResult::NoMatchingModel:
        return Outcome::kNoMatchingModel;
    case RomCheckResult::VersionTooLow:
        return Outcome::kVersionTooLow;
    case RomCheckResult::Compatible:
        break;
    }
    return Outcome::kGoOn;
}

// What must hold before anything is replaced, whatever the options.
Outcome PrepareStaging(Run& run) {
    if (!run.options.silent) printf("Copying file... please wait.\n");
    Staging& staging = *run.staging;
    if (staging.Mode() == StagingMode::kImageIsDosrom) return Outcome::kImageIsDosrom;
    if (staging.Form() == ImageForm::kPacked) {
        if (!run.pass.placeOffsetFound) return Outcome::kNoPlaceOffset;
        // A download cut short or damaged would be flashed as it is.
        if (!run.pass.trailerAgrees || run.pass.digest == DigestVerdict::kDisagrees) {
            return Outcome::kPackedFileDamaged;
        }
        staging.SetPlaceOffset(run.pass.placeOffset);
    }
    if (!run.newFileWritten || !staging.CanReplace()) return Outcome::kCopyFailed;
    return Outcome::kGoOn;
}

// A request an earlier run left behind would point at DOSROM while it is
// rewritten, and at the new image if this run fails: it goes first. Where
// nothing answers at the command port the run ends here, before DOSROM is
// touched: neither could the old request go nor the new one be stored.
Outcome WithdrawEarlierRequest(Run&) {
    gSmiVariableService = new (std::nothrow) SmiVariableService(*gHardwareIo);
    // Without the service an earlier request could not be withdrawn.
    if (gSmiVariableService == nullptr) return Outcome::kOutOfMemory;
    SmiResult withdrawal = WithdrawFlashRequest(*gSmiVariableService);
    if (withdrawal.status == SmiStatus::kNoMemory) return Outcome::kOutOfMemory;
    return NoRequestLeft(withdrawal) ? Outcome::kGoOn : Outcome::kWithdrawalRefused;
}

// DOSROM replaced and read back (Staging::Commit), then the request.
Outcome StageImage(Run& run) {
    return run.staging->Commit(run.image, ShowsProgress(run.options)) ? Outcome::kGoOn : Outcome::kCopyFailed;
}

Outcome StoreRequest(Run& run) {
    const Staging& staging = *run.staging;
    String requestPath = MakeRequestPath(staging.DosromPath());
    uint32_t requestLength = 0;
    uint8_t* request = BuildFlashRequest(run.options, staging.PlaceOffset().imageOffset, requestPath, requestLength);
    bool written = WriteFlashRequest(*gSmiVariableService, request, requestLength);
    delete[] request;
    return written ? Outcome::kRequestStored : Outcome::kWriteFailed;
}

// ---- "/CANCEL" ----------------------------------------------------------

// The DOSROM a withdrawn request named, when it lies on the program's drive
// and is a file staged for that request: removed, and the removal reset to
// the disk. Any other file stays.
void RemoveNamedDosrom(const Run& run, const FlashRequest& request) {
    const char* program = run.argv[0];
    if (program[0] == 0 || program[1] != ':' || request.path[0] != '\\') return;
    if (strcmp(LastDosName(request.path), "DOSROM") != 0) return;
    char drive[3] = {program[0], ':', 0};
    String path = String(drive) + String(request.path);
    if (!IsStagedFile(path, request.imageOffset)) return;
    if (platform::RemoveFile(path.CStr())) platform::ResetDisk();
}

// Takes back the stored request by the withdrawal's rule (the get reads it,
// so that its DOSROM is known): the request first, then its DOSROM, so that
// a cut anywhere leaves the request with its DOSROM, or no request.
Outcome CancelRequest(Run& run) {
    gSmiVariableService = new (std::nothrow) SmiVariableService(*gHardwareIo);
    if (gSmiVariableService == nullptr) return Outcome::kOutOfMemory;
    StoredFlashRequest stored;
    SmiResult withdrawal = WithdrawFlashRequest(*gSmiVariableService, &stored);
    switch (withdrawal.status) {
    case SmiStatus::kDone:
        break;
    case SmiStatus::kAbsent:  // none was there, or the one found is gone
        if (!stored.present) return Outcome::kNothingPending;
        break;
    case SmiStatus::kNoMemory:
        return Outcome::kOutOfMemory;
    default:  // refused, busy, silent, or no port: nothing can be taken back
        return Outcome::kWithdrawalRefused;
    }
    if (stored.present && stored.unpacked) RemoveNamedDosrom(run, stored.request);
    return Outcome::kCancelled;
}

// ---- The end of a run ---------------------------------------------------

// Output still buffered would be lost at the restart.
void FlushOutput() {
    std::cout.flush();
    fflush(stdout);
}

// 0 with "/NR"; otherwise the "pause" (not with "/C" or "/S") and the warm
// boot, which does not return.
int Restart(const UtilityOptions& options) {
    if (!options.reboot) return 0;
    FlushOutput();
    if (!options.qtAging && !options.silent) {
        platform::RunCommandProcessor("pause");
        FlushOutput();
    }
    // A redirected log's directory entry is written now, and the reset
    // writes it out of a disk cache: the restart throws away whatever a
    // cache still holds.
    platform::CommitStandardOutput();
    platform::ResetDisk();
    platform::RestoreCriticalErrorHandler();
    WarmBoot();
}

// A message on the standard output stream, which ends its line and flushes.
void StreamMessage(const char* message) { std::cout << message << std::endl; }

// exitCode, once the globals are released.
int WithGlobalsReleased(int exitCode) {
    ReleaseGlobals();
    return exitCode;
}

// Every way out of a run, in one place. The exits that return without the
// release leave the globals (and, where noted, the open image file) to the
// process end, on purpose.
// Out of line on purpose: inlined into UtilityMain, its one call site,
// gcc -Os makes the DOS program 1 KB larger.
__attribute__((noinline)) int EndRun(Outcome outcome, Run& run) {
    // Whatever ended the run before the replacement, the earlier DOSROM
    // stays and the new file goes.
    if (run.staging != nullptr) {
        run.staging->Abandon();
        delete run.staging;
        run.staging = nullptr;
    }
    switch (outcome) {
    case Outcome::kUsage:
        PrintUsage();
        return WithGlobalsReleased(1);
    case Outcome::kOutOfMemory:
        CloseImage(run);
        printf("Not enough memory !!\n\r");
        return WithGlobalsReleased(1);
    case Outcome::kMemoryManager:
        StreamMessage("A memory manager such as EMM386 must be removed or not loaded !!");
        return WithGlobalsReleased(1);
    case Outcome::kNotThisPlatform:
        printf("%s\n\r", "This utility is not for this platform!");
        return WithGlobalsReleased(1);
    case Outcome::kNoImageFile:
        printf("Cannot get the correct path!\n");
        return 1;
    case Outcome::kImageUnreadable:
        CloseImage(run);
        StreamMessage("Could not read the BIOS file !!");
        return 1;
    case Outcome::kNoMatchingModel:  // the image file stays open
        StreamMessage("The BIOS file does not support this model!!");
        return 1;
    case Outcome::kVersionTooLow:  // the image file stays open
        StreamMessage("The version of BIOS does not support this function!!");
        return 1;
    case Outcome::kImageIsDosrom:
        CloseImage(run);
        StreamMessage("The BIOS file must not be DOSROM itself !!");
        return 1;
    case Outcome::kNoPlaceOffset:  // the image file stays open
        StreamMessage("Could not find Place_Offset sturct !!");
        return 1;
    case Outcome::kImageEmpty:
    case Outcome::kRomIsPacked:
    case Outcome::kPackedFileDamaged:
        CloseImage(run);
        StreamMessage("The BIOS file is incomplete or damaged !!");
        return 1;
    case Outcome::kWithdrawalRefused:
        CloseImage(run);
        printf("Set Varible Fail !!\n\r");
        return WithGlobalsReleased(1);
    case Outcome::kCopyFailed:
        CloseImage(run);
        StreamMessage("Could not copy the BIOS file to DOSROM !!");
        return 1;
    case Outcome::kWriteFailed:
        printf("Set Varible Fail !!\n\r");
        return WithGlobalsReleased(1);
    case Outcome::kNothingPending:
        if (!run.options.silent) printf("No flash update is pending.\n\r");
        return WithGlobalsReleased(0);
    case Outcome::kCancelled:
        if (!run.options.silent) printf("The pending flash update is cancelled.\n\r");
        return WithGlobalsReleased(0);
    case Outcome::kRequestStored:
        if (!run.options.silent) printf("Set Varible Successfully !!\n\r");
        ReleaseGlobals();
        return Restart(run.options);
    case Outcome::kGoOn:
        break;
    }
    return 1;  // not reached: the last step ends every run
}

}  // namespace

void PrintUsage() {
    for (uint16_t i = 0; i < kUsageLineCount; ++i) printf("%s", kUsageLines[i]);
}

void ReleaseGlobals() {
    DeleteAndClear(gCommandLine);
    DeleteAndClear(gSmiVariableService);
    DeleteAndClear(gBiosIdentity);
    DeleteAndClear(gHardwareIo);
    DeleteAndClear(gConsoleLog);
}

void WarmBoot() {
    platform::WriteRealModeWord(kBiosDataSegment, kResetFlagOffset, kWarmStartFlag);
    platform::JumpToResetVector();
}

int UtilityMain(int argc, char* argv[]) {
    // Only the host runs more than once in a process (its tests do): what an
    // earlier run left goes now, before it becomes a lost block.
    DeleteAndClear(gFirstHardwareIo);
    ReleaseGlobals();

    Run run(argc, argv);
    Outcome outcome = ReadOptions(run);
    // A disk error fails its DOS call for the whole run: no prompt waits.
    platform::InstallCriticalErrorHandler();
    if (outcome == Outcome::kGoOn) outcome = RefuseVirtual8086Mode(run);
    if (outcome == Outcome::kGoOn) outcome = StartHardware(run);
    if (outcome == Outcome::kGoOn) outcome = ShowBanner(run);
    if (outcome == Outcome::kGoOn) outcome = FindFirmware(run);
    // "/CANCEL" ends the run in its own step, before any image is opened.
    if (outcome == Outcome::kGoOn && run.options.cancel) outcome = CancelRequest(run);
    if (outcome == Outcome::kGoOn) outcome = OpenImage(run);
    if (outcome == Outcome::kGoOn) outcome = ReadImage(run);
    if (outcome == Outcome::kGoOn) outcome = JudgeImage(run);
    if (outcome == Outcome::kGoOn) outcome = PrepareStaging(run);
    if (outcome == Outcome::kGoOn) outcome = WithdrawEarlierRequest(run);
    if (outcome == Outcome::kGoOn) outcome = StageImage(run);
    if (outcome == Outcome::kGoOn) outcome = StoreRequest(run);
    const int exitCode = EndRun(outcome, run);
    platform::RestoreCriticalErrorHandler();
    return exitCode;
}
