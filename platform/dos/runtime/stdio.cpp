// Buffered files over DOS handles (INT 21h open, create, read, write, lseek,
// close), with the standard output and error streams.
//
// A reading FILE holds a window of the file; a seek inside it, such as the
// short seeks back of a byte-by-byte scan, moves within the window without
// a DOS call. A sequential refill keeps the last kLookBehind bytes of the
// old window in front of the new one, so a seek back across the refill
// point is served from memory too: a scan reads each disk byte once.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/dos/dos_calls.h"
#include "platform/dos/runtime.h"
#include "platform/dos/segment_memory.h"

namespace {

constexpr uint16_t kFileBufferSize = 1024;
constexpr uint16_t kStdoutBufferSize = 512;
constexpr uint16_t kLookBehind = 128;
constexpr uint16_t kMaxTransfer = 0xFE00;  // largest single DOS read or write

enum : uint8_t {
    kCanRead = 0x01,
    kCanWrite = 0x02,
    kText = 0x04,
    kAppend = 0x08,
    kEof = 0x10,
    kError = 0x20,
    kProbed = 0x40,  // standard output: buffering chosen
    kStream = 0x80,  // standard stream: DOS's own position is used, never set
};

enum Mode : uint8_t { kIdle, kReading, kWriting };

}  // namespace

struct DosFile {
    uint16_t handle;
    uint8_t flags;
    uint8_t mode;
    bool inUse;
    uint8_t* buffer;  // null: unbuffered
    uint16_t bufferSize;
    uint16_t next;         // reading: next byte of the window; writing: bytes pending
    uint16_t filled;       // reading: bytes in the window
    uint32_t base;         // file offset of buffer[0]
    uint32_t position;     // idle: the logical position
    uint32_t dosPosition;  // where DOS's own file pointer stands
};

namespace {

DosFile gStdout = {1, kCanWrite | kText | kStream, kIdle, true, nullptr, 0, 0, 0, 0, 0, 0};
DosFile gStderr = {2, kCanWrite | kText | kProbed | kStream, kIdle, true, nullptr, 0, 0, 0, 0, 0, 0};
DosFile gFiles[FOPEN_MAX];
dosrt::DiskFigures gDisk;

// Every DOS read of the FILE layer goes through here, so that the disk
// traffic can be counted.
bool ReadDos(DosFile* f, uint16_t segment, uint16_t offset, uint16_t count, uint16_t& done) {
    bool ok = dos::ReadToSegment(f->handle, segment, offset, count, done);
    ++gDisk.reads;
    gDisk.bytes += done;
    return ok;
}

uint32_t Position(const DosFile* f) { return f->mode == kIdle ? f->position : f->base + f->next; }

bool SeekDos(DosFile* f, uint32_t target) {
    // A standard stream may be a device or a file opened for appending by
    // the shell: it is written where DOS stands.
    if (f->dosPosition == target || (f->flags & kStream) != 0) {
        return true;
    }
    uint32_t now;
    if (!dos::Seek(f->handle, SEEK_SET, static_cast<int32_t>(target), now)) {
        f->flags |= kError;
        return false;
    }
    f->dosPosition = now;
    return true;
}

// Writes n bytes at the logical position through DOS (no buffer involved).
bool WriteDos(DosFile* f, const uint8_t* data, uint32_t n) {
    while (n > 0) {
        uint16_t chunk = n > kMaxTransfer ? kMaxTransfer : static_cast<uint16_t>(n);
        uint16_t done;
        if (!dos::Write(f->handle, data, chunk, done) || done != chunk) {
            f->dosPosition += done;
            f->flags |= kError;
            return false;
        }
        f->dosPosition += done;
        data += done;
        n -= done;
    }
    return true;
}

// Pending bytes go to the disk; the FILE becomes idle at the same position.
bool FlushWrites(DosFile* f) {
    if (f->mode != kWriting) {
        return true;
    }
    uint32_t end = f->base + f->next;
    bool ok = SeekDos(f, f->base) && WriteDos(f, f->buffer, f->next);
    f->mode = kIdle;
    f->position = end;
    f->next = 0;
    return ok;
}

void MakeIdle(DosFile* f) {
    if (f->mode == kReading) {
        f->position = Position(f);
        f->mode = kIdle;
    } else if (f->mode == kWriting) {
        FlushWrites(f);
    }
}

// Standard output is unbuffered on a device, so that it keeps its place
// among the characters that go to the screen by other ways, and buffered
// when redirected to a file.
void ProbeStdout(DosFile* f) {
    f->flags |= kProbed;
    uint16_t info;
    if (dos::DeviceInformation(f->handle, info) && (info & 0x80) != 0) {
        return;
    }
    f->buffer = static_cast<uint8_t*>(malloc(kStdoutBufferSize));
    f->bufferSize = f->buffer != nullptr ? kStdoutBufferSize : 0;
}

// Makes the next byte available in the window; false at the end or on error.
bool Fill(DosFile* f) {
    if (f->mode == kReading && f->next < f->filled) {
        return true;
    }
    if (f->buffer == nullptr) {
        return false;
    }
    uint16_t keep = 0;
    uint32_t at;
    if (f->mode == kReading && f->next == f->filled) {
        // Sequential: keep the tail of the old window for seeks back.
        at = f->base + f->filled;
        keep = f->filled < kLookBehind ? f->filled : kLookBehind;
        memmove(f->buffer, f->buffer + f->filled - keep, keep);
    } else {
        MakeIdle(f);
        at = f->position;
    }
    if (!SeekDos(f, at)) {
        return false;
    }
    uint16_t done;
    if (!ReadDos(f, dos::DataSegment(), dos::Near(f->buffer + keep), static_cast<uint16_t>(f->bufferSize - keep),
                 done)) {
        f->flags |= kError;
        done = 0;
    }
    f->dosPosition = at + done;
    f->mode = kReading;
    f->base = at - keep;
    f->next = keep;
    f->filled = static_cast<uint16_t>(keep + done);
    if (done == 0) {
        f->flags |= kEof;
        return false;
    }
    return true;
}

// fread's work: want bytes into segment:offset (any segment, the offsets
// within it), from the window first, large reads straight from DOS.
uint32_t ReadInto(DosFile* f, uint16_t segment, uint32_t offset, uint32_t want) {
    if ((f->flags & kCanRead) == 0) {
        return 0;
    }
    uint32_t got = 0;
    while (got < want) {
        if (f->mode == kReading && f->next < f->filled) {
            uint32_t have = f->filled - f->next;
            uint32_t chunk = want - got < have ? want - got : have;
            dos::CopyToSegment(segment, offset + got, f->buffer + f->next, chunk);
            f->next = static_cast<uint16_t>(f->next + chunk);
            got += chunk;
            continue;
        }
        if (want - got >= f->bufferSize) {
            // Large reads go straight into the caller's memory.
            MakeIdle(f);
            if (!SeekDos(f, f->position)) {
                break;
            }
            uint32_t n = want - got;
            uint16_t chunk = n > kMaxTransfer ? kMaxTransfer : static_cast<uint16_t>(n);
            uint16_t done;
            if (!ReadDos(f, segment, static_cast<uint16_t>(offset + got), chunk, done)) {
                f->flags |= kError;
                break;
            }
            f->dosPosition += done;
            f->position += done;
            got += done;
            if (done < chunk) {
                f->flags |= kEof;
                break;
            }
            continue;
        }
        if (!Fill(f)) {
            break;
        }
    }
    return got;
}

// Starts (or continues) a write at the logical position.
bool BeginWrite(DosFile* f) {
    if ((f->flags & kCanWrite) == 0) {
        f->flags |= kError;
        return false;
    }
    if ((f->flags & kProbed) == 0) {
        ProbeStdout(f);
    }
    if (f->mode == kWriting) {
        return true;
    }
    MakeIdle(f);
    if ((f->flags & kAppend) != 0) {
        uint32_t end;
        if (!dos::Seek(f->handle, SEEK_END, 0, end)) {
            f->flags |= kError;
            return false;
        }
        f->dosPosition = end;
        f->position = end;
    }
    f->mode = kWriting;
    f->base = f->position;
    f->next = 0;
    return true;
}

// Appends raw bytes (already translated) to the write buffer or to DOS.
bool PutBytes(DosFile* f, const uint8_t* data, uint32_t n) {
    if (f->buffer == nullptr) {
        // Unbuffered: straight to DOS at the position.
        bool ok = SeekDos(f, f->base) && WriteDos(f, data, n);
        f->base = f->dosPosition;
        return ok;
    }
    while (n > 0) {
        if (f->next == 0 && n >= f->bufferSize) {
            bool ok = SeekDos(f, f->base) && WriteDos(f, data, n);
            f->base = f->dosPosition;
            return ok;
        }
        uint16_t room = static_cast<uint16_t>(f->bufferSize - f->next);
        uint16_t chunk = n < room ? static_cast<uint16_t>(n) : room;
        memcpy(f->buffer + f->next, data, chunk);
        f->next = static_cast<uint16_t>(f->next + chunk);
        data += chunk;
        n -= chunk;
        if (f->next == f->bufferSize) {
            uint32_t end = f->base + f->next;
            bool ok = SeekDos(f, f->base) && WriteDos(f, f->buffer, f->next);
            f->base = end;
            f->next = 0;
            if (!ok) {
                return false;
            }
        }
    }
    return true;
}

bool WriteOut(DosFile* f, const uint8_t* data, uint32_t n) {
    if (!BeginWrite(f)) {
        return false;
    }
    if ((f->flags & kText) == 0) {
        return PutBytes(f, data, n);
    }
    static const uint8_t kNewline[2] = {'\r', '\n'};
    uint32_t start = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (data[i] == '\n') {
            if (!PutBytes(f, data + start, i - start) || !PutBytes(f, kNewline, 2)) {
                return false;
            }
            start = i + 1;
        }
    }
    return PutBytes(f, data + start, n - start);
}

int Close(DosFile* f) {
    int result = FlushWrites(f) ? 0 : EOF;
    if (!dos::Close(f->handle)) {
        result = EOF;
    }
    free(f->buffer);
    f->buffer = nullptr;
    f->inUse = false;
    return result;
}

}  // namespace

extern "C" {

FILE* const stdout = &gStdout;
FILE* const stderr = &gStderr;

FILE* fopen(const char* path, const char* mode) {
    uint8_t flags = kText;
    char kind = mode[0];
    bool plus = false;
    for (const char* m = mode + 1; *m != '\0'; ++m) {
        if (*m == '+') {
            plus = true;
        } else if (*m == 'b') {
            flags = static_cast<uint8_t>(flags & ~kText);
        }
    }
    DosFile* f = nullptr;
    for (DosFile& slot : gFiles) {
        if (!slot.inUse) {
            f = &slot;
            break;
        }
    }
    if (f == nullptr) {
        return nullptr;
    }
    uint16_t handle;
    bool opened;
    if (kind == 'r') {
        flags |= plus ? kCanRead | kCanWrite : kCanRead;
        opened = dos::Open(path, plus ? 2 : 0, handle);
    } else if (kind == 'w') {
        flags |= plus ? kCanRead | kCanWrite : kCanWrite;
        opened = dos::Create(path, handle);
    } else if (kind == 'a') {
        flags |= kAppend | (plus ? kCanRead | kCanWrite : kCanWrite);
        opened = dos::Open(path, plus ? 2 : 1, handle) || dos::Create(path, handle);
    } else {
        return nullptr;
    }
    if (!opened) {
        return nullptr;
    }
    *f = DosFile{handle, static_cast<uint8_t>(flags | kProbed), kIdle, true, nullptr, 0, 0, 0, 0, 0, 0};
    f->buffer = static_cast<uint8_t*>(malloc(kFileBufferSize));
    f->bufferSize = f->buffer != nullptr ? kFileBufferSize : 0;
    return f;
}

int fclose(FILE* f) {
    if (f == nullptr || !f->inUse) {
        return EOF;
    }
    return Close(f);
}

int fflush(FILE* f) {
    if (f == nullptr) {
        dosrt::FlushAllFiles();
        return 0;
    }
    return FlushWrites(f) ? 0 : EOF;
}

size_t fread(void* buffer, size_t size, size_t count, FILE* f) {
    if (size == 0 || count == 0) {
        return 0;
    }
    uint32_t want = static_cast<uint32_t>(size) * count;
    return ReadInto(f, dos::DataSegment(), dos::Near(buffer), want) / size;
}

size_t fwrite(const void* buffer, size_t size, size_t count, FILE* f) {
    if (size == 0 || count == 0) {
        return 0;
    }
    return WriteOut(f, static_cast<const uint8_t*>(buffer), static_cast<uint32_t>(size) * count) ? count : 0;
}

int fgetc(FILE* f) {
    if (f->mode == kReading && f->next < f->filled) {
        return f->buffer[f->next++];
    }
    if ((f->flags & kCanRead) == 0) {
        return EOF;
    }
    if (f->buffer == nullptr) {
        unsigned char c;
        return fread(&c, 1, 1, f) == 1 ? c : EOF;
    }
    if (!Fill(f)) {
        return EOF;
    }
    return f->buffer[f->next++];
}

int fputc(int c, FILE* f) {
    uint8_t byte = static_cast<uint8_t>(c);
    return WriteOut(f, &byte, 1) ? byte : EOF;
}

int fputs(const char* s, FILE* f) { return WriteOut(f, reinterpret_cast<const uint8_t*>(s), strlen(s)) ? 0 : EOF; }

int putchar(int c) { return fputc(c, stdout); }

int puts(const char* s) { return fputs(s, stdout) == 0 && fputc('\n', stdout) != EOF ? 0 : EOF; }

int fseek(FILE* f, long offset, int whence) {
    uint32_t target;
    if (whence == SEEK_END) {
        MakeIdle(f);
        uint32_t end;
        if (!dos::Seek(f->handle, SEEK_END, static_cast<int32_t>(offset), end)) {
            f->flags |= kError;
            return -1;
        }
        f->dosPosition = end;
        f->position = end;
        f->flags = static_cast<uint8_t>(f->flags & ~kEof);
        return 0;
    }
    if (whence == SEEK_CUR) {
        uint32_t now = Position(f);
        if (offset < 0 && static_cast<uint32_t>(-offset) > now) {
            return -1;
        }
        target = now + static_cast<uint32_t>(offset);
    } else if (whence == SEEK_SET) {
        if (offset < 0) {
            return -1;
        }
        target = static_cast<uint32_t>(offset);
    } else {
        return -1;
    }
    f->flags = static_cast<uint8_t>(f->flags & ~kEof);
    if (f->mode == kReading && target >= f->base && target <= f->base + f->filled) {
        f->next = static_cast<uint16_t>(target - f->base);
        return 0;
    }
    MakeIdle(f);
    f->position = target;
    return 0;
}

long ftell(FILE* f) { return static_cast<long>(Position(f)); }

int feof(FILE* f) { return (f->flags & kEof) != 0; }

int ferror(FILE* f) { return (f->flags & kError) != 0; }

void clearerr(FILE* f) { f->flags = static_cast<uint8_t>(f->flags & ~(kEof | kError)); }

int remove(const char* path) { return dos::Delete(path) ? 0 : -1; }

}  // extern "C"

namespace dosrt {

void FlushAllFiles() {
    FlushWrites(&gStdout);
    FlushWrites(&gStderr);
    for (DosFile& f : gFiles) {
        if (f.inUse) {
            FlushWrites(&f);
        }
    }
}

DiskFigures GetDiskFigures() { return gDisk; }

uint32_t ReadToSegment(FILE* file, uint16_t segment, uint32_t offset, uint32_t count) {
    return ReadInto(file, segment, offset, count);
}

uint32_t WriteFromSegment(FILE* f, uint16_t segment, uint32_t offset, uint32_t count) {
    if (!BeginWrite(f)) {
        return 0;
    }
    // What the buffer holds goes first, then the bytes straight to DOS.
    if (f->next != 0) {
        uint32_t end = f->base + f->next;
        bool ok = SeekDos(f, f->base) && WriteDos(f, f->buffer, f->next);
        f->base = end;
        f->next = 0;
        if (!ok) {
            return 0;
        }
    }
    if (!SeekDos(f, f->base)) {
        return 0;
    }
    uint32_t done = 0;
    while (done < count) {
        uint32_t n = count - done;
        uint16_t chunk = n > kMaxTransfer ? kMaxTransfer : static_cast<uint16_t>(n);
        uint16_t wrote;
        bool ok = dos::WriteFromSegment(f->handle, segment, static_cast<uint16_t>(offset + done), chunk, wrote);
        f->dosPosition += wrote;
        done += wrote;
        if (!ok || wrote != chunk) {
            f->flags |= kError;
            break;
        }
    }
    f->base = f->dosPosition;
    return done;
}

void WriteError(const char* text) {
    uint16_t done;
    dos::Write(2, text, static_cast<uint16_t>(strlen(text)), done);
}

}  // namespace dosrt
