// The driver: one pass from the options to the flash request and the restart.
#include "app/driver.h"

#include <new>
#include <stdio.h>
#include <iostream>

#include "app/command_line.h"
#include "app/flash_request.h"
#include "app/globals.h"
#include "app/pack_format.h"
#include "app/packed_check.h"
#include "app/rom_check.h"
#include "app/staging.h"
#include "app/utility_options.h"
#include "firmware/bios_identity.h"
#include "firmware/smi_variable_service.h"
#include "hw/flat_memory.h"
#include "hw/hardware_io.h"
#include "platform/platform.h"  // ResetDisk, RunCommandProcessor, WriteRealModeWord, JumpToResetVector
#include "text/console_log.h"
#include "text/string.h"

const char* const kUsageLines[kUsageLineCount] = {
    "\nUsage: Tovrin <Option1 Option2 ...>\n",
    "\t/ALL     - Set all flags\n",
    "\t/C       - For BIOS QT Aging\n",
    "\t/X       - For Burnning BIOS Without Checking\n",
    "\t/ME      - For Updating ME Driver\n",
    "\t/S       - Running Silent\n",
    "\t/GBE     - For Intel Lan Firmware\n",
    "\t/HOLE    - For Burning Special Data\n",
    "\t/ROM:XXX - Assign a ROM file\n",
    "\t/NR      - Don't reboot after process done\n",
};

namespace {

constexpr uint16_t kDisplayStatusPort = 0x3DA;
constexpr uint8_t kNoDisplayAdapter = 0xFF;
constexpr uint8_t kBannerColour = 14;  // yellow
constexpr uint8_t kTextColour = 7;     // light grey
constexpr uint16_t kBiosDataSegment = 0x0040;
constexpr uint16_t kResetFlagOffset = 0x0072;
constexpr uint16_t kWarmStartFlag = 0x1234;

// The hardware access object made before the banner, never deleted.
HardwareIo* gFirstHardwareIo = nullptr;

UtilityOptions ReadOptions(CommandLine& commandLine) {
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
    return options;
}

int OutOfMemory() {
    printf("Not enough memory !!\n\r");
    ReleaseGlobals();
    return 1;
}

// Output still buffered would be lost at the restart.
void FlushOutput() {
    std::cout.flush();
    fflush(stdout);
}

}  // namespace

void PrintUsage() {
    for (uint16_t i = 0; i < kUsageLineCount; ++i) printf("%s", kUsageLines[i]);
}

void ReleaseGlobals() {
    if (gCommandLine != nullptr) delete gCommandLine;
    if (gSmiVariableService != nullptr) delete gSmiVariableService;
    if (gBiosIdentity != nullptr) delete gBiosIdentity;
    if (gHardwareIo != nullptr) delete gHardwareIo;
    if (gConsoleLog != nullptr) delete gConsoleLog;
}

void WarmBoot() {
    platform::WriteRealModeWord(kBiosDataSegment, kResetFlagOffset, kWarmStartFlag);
    platform::JumpToResetVector();
}

int UtilityMain(int argc, char* argv[]) {
    // The options.
    gCommandLine = nullptr;
    gHardwareIo = nullptr;
    gConsoleLog = nullptr;
    gBiosIdentity = nullptr;
    gSmiVariableService = nullptr;
    UtilityOptions options;

    gCommandLine = new (std::nothrow) CommandLine(argc, argv);
    // An incomplete list could miss an option that was typed.
    if (gCommandLine == nullptr || !gCommandLine->IsComplete()) return OutOfMemory();
    options = ReadOptions(*gCommandLine);
    if (gCommandLine->HasOption("/?")) {
        PrintUsage();
        ReleaseGlobals();
        return 1;
    }

    // Under a memory manager the switch to flat real mode would be stopped
    // (usually with the manager's own exception screen): nothing is touched.
    if (FlatMemory::InVirtual8086Mode()) {
        std::cout << "A memory manager such as EMM386 must be removed or not loaded !!" << std::endl;
        ReleaseGlobals();
        return 1;
    }

    // Hardware access, and the console log when a display answers.
    gHardwareIo = new (std::nothrow) HardwareIo();
    if (gHardwareIo == nullptr) return OutOfMemory();
    if (gHardwareIo->InPort8(kDisplayStatusPort) != kNoDisplayAdapter) {
        // Without storage for it the run goes on as without a display.
        gConsoleLog = new (std::nothrow) ConsoleLog();
    }

    // The banner.
    if (!options.silent) {
        std::cout << TextColour(kBannerColour) << "Tovrin " << "v1.0.24" << TextColour(kTextColour);
        printf("\n\r");
    }

    // A second hardware access object. The first stays allocated and
    // unused; it is kept here only so that it is not a lost block.
    HardwareIo* hardwareIo = new (std::nothrow) HardwareIo();
    if (hardwareIo != nullptr) {
        gFirstHardwareIo = gHardwareIo;
        gHardwareIo = hardwareIo;
    }

    // The running firmware's identity; a second scan supplies the model
    // name and the minimum version.
    gBiosIdentity = new (std::nothrow) BiosIdentity();
    if (gBiosIdentity == nullptr) return OutOfMemory();
    if (gBiosIdentity->found == 0) {
        printf("%s\n\r", "This utility is not for this platform!");
        ReleaseGlobals();
        return 1;
    }
    BiosIdentity* identity = new (std::nothrow) BiosIdentity();
    if (identity == nullptr) return OutOfMemory();
    String modelName = identity->modelNameNoDots;
    int16_t minMajor = static_cast<int16_t>(identity->minMajor);
    int16_t minMinor = static_cast<int16_t>(identity->minMinor);
    delete identity;

    // The image file.
    String path = ResolveImagePath(argv[0], *gCommandLine, options.romGiven);
    if (!options.silent) printf("PackFilePath=%s\n", path.CStr());
    FILE* image = platform::OpenFile(path.CStr(), "rb");
    if (image == nullptr) {
        printf("Cannot get the correct path!\n");
        return 1;
    }
    long end = fseek(image, 0, SEEK_END) == 0 ? ftell(image) : -1;
    if (end < 0 || static_cast<uint64_t>(end) > 0xFFFFFFFFull) {
        fclose(image);
        std::cout << "Could not read the BIOS file !!" << std::endl;
        return 1;
    }
    uint32_t imageSize = static_cast<uint32_t>(end);

    // The compatibility check.
    if (!options.noCheck) {
        if (!options.silent) printf("Finding model name...\n");
        switch (CheckRomCompatibility(image, minMajor, minMinor, modelName)) {
            case RomCheckResult::NoMatchingModel:
                std::cout << "The BIOS file does not support this model!!" << std::endl;
                return 1;
            case RomCheckResult::VersionTooLow:
                std::cout << "The version of BIOS does not support this function!!" << std::endl;
                return 1;
            case RomCheckResult::Compatible:
                break;
        }
    }

    // DOSROM.
    Place_Offset placeOffset = Place_Offset::Unpack(kPlaceOffsetTemplate);
    if (!options.silent) printf("Copying file... please wait.\n");
    String stagingPath = MakeStagingPath(path);
    // Opening DOSROM for writing would empty the image before it is copied.
    if (IsSameFile(path, stagingPath)) {
        fclose(image);
        std::cout << "The BIOS file must not be DOSROM itself !!" << std::endl;
        return 1;
    }
    path = stagingPath;
    if (!options.romGiven) {
        if (!FindPlaceOffsetInFile(image, placeOffset)) {
            std::cout << "Could not find Place_Offset sturct !!" << std::endl;
            return 1;
        }
        // A download cut short or damaged would be flashed as it is.
        if (!PackedFileIsWhole(image, imageSize, placeOffset.imageOffset)) {
            fclose(image);
            std::cout << "The BIOS file is incomplete or damaged !!" << std::endl;
            return 1;
        }
    }
    // A request an earlier run left behind would point at DOSROM while it is
    // rewritten, and at the new image if this run fails: it goes first.
    gSmiVariableService = new (std::nothrow) SmiVariableService();
    // Without the service an earlier request could not be withdrawn.
    if (gSmiVariableService == nullptr) {
        fclose(image);
        return OutOfMemory();
    }
    if (!WithdrawFlashRequest()) {
        fclose(image);
        printf("Set Varible Fail !!\n\r");
        ReleaseGlobals();
        return 1;
    }
    bool staged = options.romGiven ? StageRomFile(image, imageSize, path, placeOffset)
                                   : StagePackedFile(image, imageSize, path);
    fclose(image);
    if (!staged) {
        std::cout << "Could not copy the BIOS file to DOSROM !!" << std::endl;
        return 1;
    }
    // A write-behind disk cache may still hold DOSROM: it must be on the disk
    // before a request points at it.
    platform::ResetDisk();

    // The flash request.
    String requestPath = MakeRequestPath(path);
    uint32_t requestLength = 0;
    uint8_t* request = BuildFlashRequest(options, placeOffset.imageOffset, requestPath, requestLength);
    bool written = WriteFlashRequest(request, requestLength);
    delete[] request;
    if (!written) {
        printf("Set Varible Fail !!\n\r");
        ReleaseGlobals();
        return 1;
    }
    if (!options.silent) printf("Set Varible Successfully !!\n\r");
    ReleaseGlobals();

    // The restart.
    if (!options.reboot) return 0;
    FlushOutput();
    if (!options.qtAging && !options.silent) {
        platform::RunCommandProcessor("pause");
        FlushOutput();
    }
    // The restart throws away whatever a disk cache still holds.
    platform::ResetDisk();
    WarmBoot();
}
