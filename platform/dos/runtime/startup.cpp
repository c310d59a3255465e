// Start and end of a DOS program: memory block, arguments from the PSP and
// the environment, global constructors and destructors, exit code.
#include <stdint.h>
#include <stdlib.h>

#include "platform/dos/dos_calls.h"
#include "platform/dos/runtime.h"

extern "C" char __stack_limit[];
extern "C" char __stack_top[];
extern "C" void (*__init_array_start[])();
extern "C" void (*__init_array_end[])();
extern "C" void (*__fini_array_start[])();
extern "C" void (*__fini_array_end[])();

int main(int argc, char* argv[]);

namespace dosrt {
uint16_t gPspSegment;
uint16_t gEnvironmentSegment;
}  // namespace dosrt

namespace {

constexpr uint16_t kPspEnvironment = 0x2C;
constexpr uint16_t kPspTailLength = 0x80;
constexpr uint16_t kPspTail = 0x81;
constexpr uint16_t kDataSegmentParagraphs = 0x1000;
constexpr uint8_t kStackPaint = 0xA5;
// The command tail holds at most 126 characters, so at most 63 arguments.
constexpr int kMaxArguments = 64;
constexpr uint16_t kMaxPath = 128;

char gTail[128];
char gProgramPath[kMaxPath];
char* gArgv[kMaxArguments + 2];

// Handlers of atexit and __cxa_atexit (global destructors), run in reverse.
struct ExitHandler {
    void (*function)(void*);
    void* argument;
};
constexpr int kMaxExitHandlers = 32;
ExitHandler gExitHandlers[kMaxExitHandlers];
int gExitHandlerCount = 0;

uint16_t PeekWord(uint16_t segment, uint16_t offset) {
    return static_cast<uint16_t>(dos::PeekFar(segment, offset) | (dos::PeekFar(segment, offset + 1) << 8));
}

// argv[0]: the program's path after the environment's closing double NUL and
// the string count (DOS 3 and later); empty when it is not there.
void ReadProgramPath() {
    uint16_t env = dosrt::gEnvironmentSegment;
    gProgramPath[0] = '\0';
    if (env == 0) {
        return;
    }
    uint16_t offset = 0;
    // Each variable ends with a NUL; an empty one ends the block.
    while (dos::PeekFar(env, offset) != 0) {
        while (dos::PeekFar(env, offset) != 0) {
            if (++offset == 0x8000) {
                return;
            }
        }
        ++offset;
    }
    ++offset;
    if (PeekWord(env, offset) == 0) {
        return;
    }
    offset += 2;
    uint16_t i = 0;
    for (; i + 1 < kMaxPath; ++i) {
        char c = static_cast<char>(dos::PeekFar(env, static_cast<uint16_t>(offset + i)));
        if (c == '\0') {
            break;
        }
        gProgramPath[i] = c;
    }
    gProgramPath[i] = '\0';
}

// The command tail split at blanks and tabs into argv[1...].
int SplitTail() {
    uint16_t psp = dosrt::gPspSegment;
    uint8_t length = dos::PeekFar(psp, kPspTailLength);
    if (length > 126) {
        length = 126;
    }
    for (uint8_t i = 0; i < length; ++i) {
        gTail[i] = static_cast<char>(dos::PeekFar(psp, static_cast<uint16_t>(kPspTail + i)));
    }
    gTail[length] = '\0';
    int argc = 1;
    gArgv[0] = gProgramPath;
    char* p = gTail;
    for (;;) {
        while (*p == ' ' || *p == '\t') {
            ++p;
        }
        if (*p == '\0' || *p == '\r') {
            break;
        }
        gArgv[argc++] = p;
        while (*p != '\0' && *p != '\r' && *p != ' ' && *p != '\t') {
            ++p;
        }
        if (*p == '\0') {
            break;
        }
        *p++ = '\0';
    }
    gArgv[argc] = nullptr;
    return argc;
}

// Marks the unused stack so that the measurement build can tell how deep it went.
void PaintStack() {
    uintptr_t sp;
    asm volatile("movl %%esp, %0" : "=r"(sp));
    for (char* p = __stack_limit; reinterpret_cast<uintptr_t>(p) + 64 < sp; ++p) {
        *p = static_cast<char>(kStackPaint);
    }
}

}  // namespace

namespace dosrt {

bool GetEnvironment(const char* name, char* out, uint16_t size) {
    uint16_t env = gEnvironmentSegment;
    if (env == 0) {
        return false;
    }
    uint16_t offset = 0;
    while (dos::PeekFar(env, offset) != 0 && offset < 0x8000) {
        uint16_t i = 0;
        while (name[i] != '\0' &&
               dos::PeekFar(env, static_cast<uint16_t>(offset + i)) == static_cast<uint8_t>(name[i])) {
            ++i;
        }
        bool match = name[i] == '\0' && dos::PeekFar(env, static_cast<uint16_t>(offset + i)) == '=';
        offset = static_cast<uint16_t>(offset + i);
        if (match) {
            ++offset;
            for (uint16_t k = 0; k < size; ++k) {
                char c = static_cast<char>(dos::PeekFar(env, static_cast<uint16_t>(offset + k)));
                out[k] = c;
                if (c == '\0') {
                    return true;
                }
            }
            return false;
        }
        while (dos::PeekFar(env, offset) != 0) {
            ++offset;
        }
        ++offset;
    }
    return false;
}

uint32_t StackUntouched() {
    uint32_t n = 0;
    for (const char* p = __stack_limit; p < __stack_top && *p == static_cast<char>(kStackPaint); ++p) {
        ++n;
    }
    return n;
}

}  // namespace dosrt

extern "C" int __cxa_atexit(void (*function)(void*), void* argument, void*) {
    if (gExitHandlerCount == kMaxExitHandlers) {
        return -1;
    }
    gExitHandlers[gExitHandlerCount++] = ExitHandler{function, argument};
    return 0;
}

namespace {
void CallPlain(void* function) { reinterpret_cast<void (*)()>(function)(); }
}  // namespace

extern "C" int atexit(void (*function)()) {
    return __cxa_atexit(CallPlain, reinterpret_cast<void*>(function), nullptr);
}

extern "C" {
void* __dso_handle = nullptr;
}

extern "C" void __cxa_pure_virtual() {
    dosrt::WriteError("Pure virtual function called\r\n");
    abort();
}

extern "C" void exit(int code) {
    while (gExitHandlerCount > 0) {
        --gExitHandlerCount;
        gExitHandlers[gExitHandlerCount].function(gExitHandlers[gExitHandlerCount].argument);
    }
    for (void (**f)() = __fini_array_end; f != __fini_array_start;) {
        (*--f)();
    }
    dosrt::FlushAllFiles();
    dos::Terminate(static_cast<uint8_t>(code));
}

extern "C" void abort() { dos::Terminate(3); }

// Called by crt0 with DS = ES = SS = the data segment and .bss zeroed.
extern "C" [[noreturn]] void __dos_start(uint32_t psp) {
    dosrt::gPspSegment = static_cast<uint16_t>(psp);
    dosrt::gEnvironmentSegment = PeekWord(dosrt::gPspSegment, kPspEnvironment);
    // Keep the PSP, the code and the 64 KB data segment; the rest goes back
    // to DOS so that a child program (the command processor) can run.
    uint16_t keep = static_cast<uint16_t>(dos::DataSegment() + kDataSegmentParagraphs - dosrt::gPspSegment);
    dos::ResizeBlock(dosrt::gPspSegment, keep);
    PaintStack();
    ReadProgramPath();
    int argc = SplitTail();
    for (void (**f)() = __init_array_start; f != __init_array_end; ++f) {
        (*f)();
    }
    exit(main(argc, gArgv));
}
