// The platform door's DOS and BIOS operations that are not hardware access:
// physical addresses, the BIOS console, device information, the command
// processor and files. The hardware operations are in hw_door.cpp.
#include <stdio.h>
#include <string.h>

#include "platform/dos/dos_calls.h"
#include "platform/dos/runtime.h"
#include "platform/platform.h"

// Where EXEC keeps the stack pointer: DOS 2 returns from a child with SS:SP
// and every other register destroyed, and only CS is known then.
asm(R"(
    .pushsection .text.exec_save, "ax"
tovrin_exec_ss:
    .word 0
tovrin_exec_esp:
    .long 0
    .popsection
)");

// The critical-error handler: every disk error is answered Fail (AL = 3),
// so that the DOS call returns its error. DOS calls it with interrupts off
// on the program's stack; it touches nothing but AL. DOS turns a Fail that
// the error does not allow (AH bit 3 clear) into Abort.
asm(R"(
    .pushsection .text.critical_error, "ax"
    .code16
tovrin_critical_error:
    movb $3, %al
    iret
    .code16gcc
    .popsection
)");
extern "C" char tovrin_critical_error[];

namespace {

constexpr uint16_t kBiosDataSegment = 0x40;
constexpr uint16_t kBiosScreenRows = 0x84;  // rows - 1 (EGA and later)
constexpr uint16_t kBiosMidnightFlag = 0x70;
constexpr uint8_t kCriticalErrorVector = 0x24;
constexpr uint8_t kFirstDosWithFail = 3;
constexpr uint16_t kRemoteDrive = 0x1000;  // 4409h, DX bit 12
constexpr uint16_t kStandardOutput = 1;
constexpr uint16_t kPspFcb1 = 0x5C;
constexpr uint16_t kPspFcb2 = 0x6C;
constexpr uint8_t kTabStop = 8;

// ---- INT 10h, one asm block per call; what each keeps is as for the DOS
// calls (dos_calls.h). Some BIOSes destroy BP while scrolling.

struct VideoMode {
    uint8_t columns;
    uint8_t page;
};

VideoMode GetVideoMode() {  // 0Fh
    uint32_t ax = 0x0F00;
    uint32_t bx;
    asm volatile(DOS_KEEP_BEGIN "int $0x10" DOS_KEEP_END
                 : "+a"(ax), "=b"(bx)
                 :
                 : "ecx", "edx", "esi", "edi", "cc", "memory");
    return VideoMode{static_cast<uint8_t>(ax >> 8), static_cast<uint8_t>(bx >> 8)};
}

void GetCursor(uint8_t page, uint16_t& position, uint16_t& shape) {  // 03h
    uint32_t ax = 0x0300;
    uint32_t bx = static_cast<uint32_t>(page) << 8;
    uint32_t cx, dx;
    asm volatile(DOS_KEEP_BEGIN "int $0x10" DOS_KEEP_END
                 : "+a"(ax), "+b"(bx), "=c"(cx), "=d"(dx)
                 :
                 : "esi", "edi", "cc", "memory");
    position = static_cast<uint16_t>(dx);
    shape = static_cast<uint16_t>(cx);
}

void SetCursor(uint8_t page, uint8_t row, uint8_t column) {  // 02h
    uint32_t ax = 0x0200;
    uint32_t bx = static_cast<uint32_t>(page) << 8;
    uint32_t dx = (static_cast<uint32_t>(row) << 8) | column;
    asm volatile(DOS_KEEP_BEGIN "int $0x10" DOS_KEEP_END
                 : "+a"(ax), "+b"(bx), "+d"(dx)
                 :
                 : "ecx", "esi", "edi", "cc", "memory");
}

void SetCursorShape(uint16_t shape) {  // 01h
    uint32_t ax = 0x0100;
    uint32_t cx = shape;
    asm volatile(DOS_KEEP_BEGIN "int $0x10" DOS_KEEP_END
                 : "+a"(ax), "+c"(cx)
                 :
                 : "ebx", "edx", "esi", "edi", "cc", "memory");
}

uint16_t ReadCell(uint8_t page) {  // 08h: attribute (AH) and character (AL) at the cursor
    uint32_t ax = 0x0800;
    uint32_t bx = static_cast<uint32_t>(page) << 8;
    asm volatile(DOS_KEEP_BEGIN "int $0x10" DOS_KEEP_END
                 : "+a"(ax), "+b"(bx)
                 :
                 : "ecx", "edx", "esi", "edi", "cc", "memory");
    return static_cast<uint16_t>(ax);
}

uint8_t ReadAttribute(uint8_t page) { return static_cast<uint8_t>(ReadCell(page) >> 8); }

void WriteWithAttribute(uint8_t page, char c, uint8_t attribute) {  // 09h: cursor stays
    uint32_t ax = 0x0900u | static_cast<uint8_t>(c);
    uint32_t bx = (static_cast<uint32_t>(page) << 8) | attribute;
    uint32_t cx = 1;
    asm volatile(DOS_KEEP_BEGIN "int $0x10" DOS_KEEP_END
                 : "+a"(ax), "+b"(bx), "+c"(cx)
                 :
                 : "edx", "esi", "edi", "cc", "memory");
}

void Teletype(uint8_t page, char c, uint8_t attribute) {  // 0Eh: writes, advances, scrolls
    uint32_t ax = 0x0E00u | static_cast<uint8_t>(c);
    uint32_t bx = (static_cast<uint32_t>(page) << 8) | attribute;
    asm volatile(DOS_KEEP_BEGIN "int $0x10" DOS_KEEP_END
                 : "+a"(ax), "+b"(bx)
                 :
                 : "ecx", "edx", "esi", "edi", "cc", "memory");
}

// INT 21h 4B00h: runs program with the parameter block; SS:ESP come back
// from the code segment, DS and ES from SS, EBP, ESI, EDI, FS and GS from
// the stack.
bool Exec(const char* program, const uint8_t* parameters) {
    bool carry;
    uint32_t ax = 0x4B00;
    uint32_t dx = dos::Near(program);
    uint32_t bx = dos::Near(parameters);
    asm volatile(
        "pushl %%ebp\n\t"
        "pushl %%esi\n\t"
        "pushl %%edi\n\t"
        "pushw %%fs\n\t"
        "pushw %%gs\n\t"
        "movl %%esp, %%cs:tovrin_exec_esp\n\t"
        "movw %%ss, %%cs:tovrin_exec_ss\n\t"
        "stc\n\t"
        "int $0x21\n\t"
        "cli\n\t"
        "movw %%cs:tovrin_exec_ss, %%ss\n\t"
        "movl %%cs:tovrin_exec_esp, %%esp\n\t"
        "sti\n\t"
        "pushw %%ss\n\t"
        "popw %%ds\n\t"
        "pushw %%ss\n\t"
        "popw %%es\n\t"
        "popw %%gs\n\t"
        "popw %%fs\n\t"
        "popl %%edi\n\t"
        "popl %%esi\n\t"
        "popl %%ebp"
        : "=@ccc"(carry), "+a"(ax), "+d"(dx), "+b"(bx)
        :
        : "ecx", "memory");
    return !carry;
}

void PutLe16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

// What the console keeps besides the cursor: the window and the attribute,
// taken from the screen the first time they are asked for.
struct ConsoleKeep {
    bool known;
    uint8_t windowLeft, windowTop, windowRight, windowBottom;
    uint8_t attribute;
};
ConsoleKeep gConsole;

// The vector the handler replaced, while it is installed.
struct SavedVector {
    bool saved;
    uint16_t segment;
    uint16_t offset;
};
SavedVector gCriticalErrorVector;

void LearnConsole(const VideoMode& mode) {
    if (gConsole.known) {
        return;
    }
    uint8_t lastRow = dos::PeekFar(kBiosDataSegment, kBiosScreenRows);
    gConsole.windowLeft = 0;
    gConsole.windowTop = 0;
    gConsole.windowRight = static_cast<uint8_t>(mode.columns - 1);
    gConsole.windowBottom = lastRow != 0 ? lastRow : 24;
    gConsole.attribute = ReadAttribute(mode.page);
    gConsole.known = true;
}

// How many of count cells from this column the window's right edge leaves.
uint8_t CellsToTheRight(uint8_t column, uint8_t count) {
    if (column > gConsole.windowRight) {
        return 0;
    }
    uint16_t room = static_cast<uint16_t>(gConsole.windowRight - column + 1);
    return static_cast<uint8_t>(count < room ? count : room);
}

// The cells at the cursor that a read or a write of count cells covers.
struct CellRun {
    VideoMode mode;
    uint8_t row;
    uint8_t column;
    uint8_t count;
};

CellRun CellsAtCursor(uint8_t count) {
    VideoMode mode = GetVideoMode();
    LearnConsole(mode);
    uint16_t position, shape;
    GetCursor(mode.page, position, shape);
    uint8_t column = static_cast<uint8_t>(position);
    return CellRun{mode, static_cast<uint8_t>(position >> 8), column, CellsToTheRight(column, count)};
}

}  // namespace

namespace platform {

uint32_t PhysicalAddressOf(const void* p, uint32_t) {
    return (static_cast<uint32_t>(dos::DataSegment()) << 4) + dos::Near(p);
}

void ConsolePutChar(char c, uint8_t attribute) {
    VideoMode mode = GetVideoMode();
    if (c == '\r' || c == '\n' || c == '\b' || c == '\a') {
        Teletype(mode.page, c, attribute);
        return;
    }
    if (c == '\t') {
        // As DOS shows a tab: blanks up to the next stop.
        uint16_t position, shape;
        do {
            WriteWithAttribute(mode.page, ' ', attribute);
            Teletype(mode.page, ' ', attribute);
            GetCursor(mode.page, position, shape);
        } while ((position & 0xFF) % kTabStop != 0);
        return;
    }
    // 09h sets the attribute; the teletype then writes the same character
    // over it (keeping the attribute in text modes) and moves the cursor on,
    // wrapping and scrolling as the BIOS does.
    WriteWithAttribute(mode.page, c, attribute);
    Teletype(mode.page, c, attribute);
}

// The cells from the cursor to the window's right edge (at most count), one
// cursor move per cell; the cursor goes back where it was.
uint8_t ReadConsoleCells(char* text, uint8_t* attributes, uint8_t count) {
    CellRun run = CellsAtCursor(count);
    for (uint8_t i = 0; i < run.count; ++i) {
        SetCursor(run.mode.page, run.row, static_cast<uint8_t>(run.column + i));
        uint16_t cell = ReadCell(run.mode.page);
        text[i] = static_cast<char>(cell);
        attributes[i] = static_cast<uint8_t>(cell >> 8);
    }
    SetCursor(run.mode.page, run.row, run.column);
    return run.count;
}

uint8_t WriteConsoleCells(const char* text, const uint8_t* attributes, uint8_t count) {
    CellRun run = CellsAtCursor(count);
    for (uint8_t i = 0; i < run.count; ++i) {
        SetCursor(run.mode.page, run.row, static_cast<uint8_t>(run.column + i));
        WriteWithAttribute(run.mode.page, text[i], attributes[i]);
    }
    SetCursor(run.mode.page, run.row, run.column);
    return run.count;
}

// INT 1Ah 00h: the count in CX:DX. Reading it clears the BIOS's midnight
// flag, which DOS needs to advance its date: a set flag is put back.
uint32_t ClockTicks() {
    uint32_t ax = 0x0000;
    uint32_t cx, dx;
    asm volatile(DOS_KEEP_BEGIN "int $0x1a" DOS_KEEP_END
                 : "+a"(ax), "=c"(cx), "=d"(dx)
                 :
                 : "ebx", "esi", "edi", "cc", "memory");
    uint8_t midnight = static_cast<uint8_t>(ax);
    if (midnight != 0) {
        dos::PokeFar(kBiosDataSegment, kBiosMidnightFlag, midnight);
    }
    return (cx << 16) | static_cast<uint16_t>(dx);
}

void GetConsoleState(ConsoleState& state) {
    VideoMode mode = GetVideoMode();
    LearnConsole(mode);
    uint16_t position, shape;
    GetCursor(mode.page, position, shape);
    state.windowLeft = gConsole.windowLeft;
    state.windowTop = gConsole.windowTop;
    state.windowRight = gConsole.windowRight;
    state.windowBottom = gConsole.windowBottom;
    state.attribute = gConsole.attribute;
    state.cursorColumn = static_cast<uint8_t>(position);
    state.cursorRow = static_cast<uint8_t>(position >> 8);
    state.cursorShape = shape;
}

void SetConsoleState(const ConsoleState& state) {
    VideoMode mode = GetVideoMode();
    gConsole.known = true;
    gConsole.windowLeft = state.windowLeft;
    gConsole.windowTop = state.windowTop;
    gConsole.windowRight = state.windowRight;
    gConsole.windowBottom = state.windowBottom;
    gConsole.attribute = state.attribute;
    SetCursor(mode.page, state.cursorRow, state.cursorColumn);
    SetCursorShape(state.cursorShape);
}

bool GetDeviceInformation(uint16_t handle, uint16_t& info) { return dos::DeviceInformation(handle, info); }

int RunCommandProcessor(const char* command) {
    char program[128];
    if (!dosrt::GetEnvironment("COMSPEC", program, sizeof program) || program[0] == '\0') {
        return -1;
    }
    // The command tail: length, " /C command", carriage return.
    static const char kSwitch[] = " /C ";
    size_t switchLength = sizeof kSwitch - 1;
    size_t commandLength = strlen(command);
    if (switchLength + commandLength > 126) {
        return -1;
    }
    uint8_t tail[128];
    tail[0] = static_cast<uint8_t>(switchLength + commandLength);
    memcpy(tail + 1, kSwitch, switchLength);
    memcpy(tail + 1 + switchLength, command, commandLength);
    tail[1 + tail[0]] = '\r';

    // Environment 0: a copy of ours. The FCBs are our PSP's own.
    uint16_t ds = dos::DataSegment();
    uint8_t parameters[14];
    PutLe16(parameters + 0, 0);
    PutLe16(parameters + 2, dos::Near(tail));
    PutLe16(parameters + 4, ds);
    PutLe16(parameters + 6, kPspFcb1);
    PutLe16(parameters + 8, dosrt::gPspSegment);
    PutLe16(parameters + 10, kPspFcb2);
    PutLe16(parameters + 12, dosrt::gPspSegment);

    // What is buffered must reach the screen before the child writes.
    fflush(nullptr);
    if (!Exec(program, parameters)) {
        return -1;
    }
    return dos::ChildExitCode();
}

FILE* OpenFile(const char* dosPath, const char* mode) { return fopen(dosPath, mode); }

bool RemoveFile(const char* dosPath) { return dos::Delete(dosPath); }

bool RenameFile(const char* fromPath, const char* toPath) { return dos::Rename(fromPath, toPath); }

bool GetFileAttributes(const char* dosPath, uint16_t& attributes) { return dos::FileAttributes(dosPath, attributes); }

void ResetDisk() { dos::ResetDisk(); }

bool GetDiskSpace(uint8_t drive, DiskSpace& space) {
    return dos::FreeSpace(drive, space.sectorsPerCluster, space.freeClusters, space.bytesPerSector,
                          space.totalClusters);
}

bool IsRemoteDrive(uint8_t drive) {
    uint16_t attributes = 0;
    return dos::DriveAttributes(drive, attributes) && (attributes & kRemoteDrive) != 0;
}

bool InstallCriticalErrorHandler() {
    if (dos::MajorVersion() < kFirstDosWithFail) return false;
    if (!gCriticalErrorVector.saved) {
        dos::GetVector(kCriticalErrorVector, gCriticalErrorVector.segment, gCriticalErrorVector.offset);
        gCriticalErrorVector.saved = true;
    }
    // The code segment starts at offset 0, so the label's address is its offset.
    dos::SetVector(kCriticalErrorVector, dos::CodeSegment(), dos::Near(tovrin_critical_error));
    return true;
}

void RestoreCriticalErrorHandler() {
    if (!gCriticalErrorVector.saved) return;
    dos::SetVector(kCriticalErrorVector, gCriticalErrorVector.segment, gCriticalErrorVector.offset);
    gCriticalErrorVector.saved = false;
}

// DOS writes a file's directory entry when one of its handles is closed,
// the duplicate's as well as the original's.
void CommitStandardOutput() {
    uint16_t duplicate = 0;
    if (dos::DuplicateHandle(kStandardOutput, duplicate)) dos::Close(duplicate);
}

bool TrueName(const char* dosPath, char* out, uint16_t size) {
    char canonical[kTrueNameSize];
    if (!dos::TrueName(dosPath, canonical)) {
        return false;
    }
    canonical[kTrueNameSize - 1] = '\0';
    size_t n = strlen(canonical);
    if (n >= size) {
        return false;
    }
    memcpy(out, canonical, n + 1);
    return true;
}

}  // namespace platform
