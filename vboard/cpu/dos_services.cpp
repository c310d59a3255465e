// DOS services of the emulated PC.
#include "vboard/cpu/dos_services.h"

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "hostlib/file_io.h"
#include "hostlib/text_forms.h"
#include "vboard/byte_order.h"

namespace vboard::cpu {

namespace {

constexpr uint32_t kMaxPath = 128;
constexpr uint8_t kCurrentDrive = 2;           // C:
constexpr uint16_t kDeviceCharacter = 0x80C0;  // character device, not end of file
constexpr uint16_t kFileNotWritten = 0x0040;

using hostlib::Hex;

std::string Trim(const std::string& s) {
    size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    size_t last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

uint16_t ErrorOf(int error, uint16_t missing) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return missing;
    case EMFILE:
    case ENFILE:
        return kErrorTooManyFiles;
    default:
        return kErrorAccessDenied;
    }
}

uint8_t DriveOf(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':' && isalpha(static_cast<unsigned char>(path[0])))
        return static_cast<uint8_t>(hostlib::UpperAscii(path[0]) - 'A');
    return kCurrentDrive;
}

// Host standard output sent to a temporary file for as long as it lives.
class CapturedStdout {
public:
    CapturedStdout() {
        fflush(stdout);
        file_ = tmpfile();
        saved_ = dup(1);
        if (file_ == nullptr || saved_ < 0 || dup2(fileno(file_), 1) < 0) Restore();
    }
    ~CapturedStdout() {
        Restore();
        if (file_ != nullptr) fclose(file_);
    }
    // Puts descriptor 1 back and returns what was written meanwhile.
    std::string Take() {
        Restore();
        std::string text;
        if (file_ == nullptr) return text;
        rewind(file_);
        hostlib::ReadToEnd(fileno(file_), text);
        return text;
    }

private:
    void Restore() {
        if (saved_ < 0) return;
        fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        saved_ = -1;
    }
    FILE* file_ = nullptr;
    int saved_ = -1;
};

}  // namespace

DosServices::DosServices(Board& board, GuestMemory& memory, const DosStreams& streams)
    : board_(board), memory_(memory), streams_(streams), arena_(kFirstArenaSegment, kMemoryTopSegment) {
    for (uint16_t h = 0; h < 5; ++h) {
        handles_[h].open = true;
        handles_[h].device = static_cast<uint8_t>(h);
    }
}

DosServices::~DosServices() = default;

// ---- loading ---------------------------------------------------------------

void DosServices::Load(const MzImage& mz, const DosProgram& program, CpuRegisters& entry) {
    // Environment: the variables, an empty one, the string count, argv[0].
    std::vector<uint8_t> env;
    if (!board_.Comspec().empty()) {
        std::string var = "COMSPEC=" + board_.Comspec();
        env.insert(env.end(), var.begin(), var.end());
        env.push_back(0);
    }
    env.push_back(0);
    env.push_back(1);
    env.push_back(0);
    env.insert(env.end(), program.dosPath.begin(), program.dosPath.end());
    env.push_back(0);

    std::string tail;
    for (const std::string& a : program.arguments) tail += " " + a;
    if (tail.size() > kMaxTail)
        board_.Fault(program.dosPath + ": the command tail is " + std::to_string(tail.size()) +
                     " characters long; DOS passes at most 126");

    uint16_t envSegment = 0, largest = 0;
    if (!arena_.Allocate(static_cast<uint16_t>((env.size() + 15) / 16), envSegment, largest))
        board_.Fault(program.dosPath + ": no conventional memory for the environment");
    uint32_t imageParagraphs = mz.ImageParagraphs();
    uint32_t need = kPspParagraphs + imageParagraphs + mz.minExtraParagraphs;
    uint32_t want = std::min<uint32_t>(0xFFFF, kPspParagraphs + imageParagraphs + mz.maxExtraParagraphs);
    uint32_t room = arena_.Largest();
    if (room < need)
        board_.Fault(program.dosPath + ": not enough conventional memory (" + Hex(need, 4) + " paragraphs needed, " +
                     Hex(room, 4) + " free)");
    if (!arena_.Allocate(static_cast<uint16_t>(std::max(need, std::min(want, room))), psp_, largest))
        board_.Fault(program.dosPath + ": no conventional memory for the program");

    memory_.CopyIn(envSegment, 0, env.data(), static_cast<uint32_t>(env.size()));

    // DOS's own code: the handler's way back, its own handler, a disk's
    // device header (next FFFF:FFFF, attribute 0: a block device); INT 24h
    // leads to its own handler.
    const uint8_t dosCode[] = {0xCD, kCriticalReturnInt};
    const uint8_t dosHandler[] = {0xCD, kDosPromptInt, 0xCF};
    const uint8_t deviceHeader[18] = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0, 0, 0, 0, 1};
    memory_.CopyIn(kDosCodeSegment, kCriticalReturnOffset, dosCode, sizeof dosCode);
    memory_.CopyIn(kDosCodeSegment, kDosCriticalHandlerOffset, dosHandler, sizeof dosHandler);
    memory_.CopyIn(kDosCodeSegment, kDiskDeviceHeaderOffset, deviceHeader, sizeof deviceHeader);
    memory_.PutWord(0, kCriticalErrorVector * 4, kDosCriticalHandlerOffset);
    memory_.PutWord(0, kCriticalErrorVector * 4 + 2, kDosCodeSegment);

    // "> FILE": the command processor creates the file and hands it over as
    // handle 1.
    if (!board_.StdoutRedirect().empty()) {
        const std::string& path = board_.StdoutRedirect();
        std::unique_ptr<DiskFile> f = board_.Disk().Create(path);
        if (!f) board_.Fault(path + ": the redirected standard output cannot be created");
        f->DeferEntry();
        stdoutFile_ = std::move(f);
        handles_[1] = Handle{true, stdoutFile_, 1, DriveOf(path), false};
    }

    uint8_t psp[256] = {};
    psp[0] = 0xCD;  // INT 20h
    psp[1] = 0x20;
    SetLe16(psp, kPspMemoryTop, arena_.BlockEnd(psp_));
    SetLe16(psp, kPspCriticalErrorVector, kDosCriticalHandlerOffset);
    SetLe16(psp, kPspCriticalErrorVector + 2, kDosCodeSegment);
    SetLe16(psp, kPspParent, psp_);
    const uint8_t kHandles[5] = {1, 1, 1, 0, 2};  // CON, CON, CON, AUX, PRN
    for (uint16_t i = 0; i < kHandleCount; ++i) psp[kPspHandleTable + i] = i < 5 ? kHandles[i] : 0xFF;
    SetLe16(psp, kPspEnvironment, envSegment);
    SetLe16(psp, kPspHandleCount, kHandleCount);
    SetLe16(psp, kPspHandlePointer, kPspHandleTable);
    SetLe16(psp, kPspHandlePointer + 2, psp_);
    psp[kPspDosCall] = 0xCD;  // INT 21h; RETF
    psp[kPspDosCall + 1] = 0x21;
    psp[kPspDosCall + 2] = 0xCB;
    for (uint16_t fcb : {kPspFcb1, kPspFcb2})
        for (int i = 1; i <= 11; ++i) psp[fcb + i] = ' ';
    psp[kPspTailLength] = static_cast<uint8_t>(tail.size());
    for (size_t i = 0; i < tail.size(); ++i) psp[kPspTail + i] = static_cast<uint8_t>(tail[i]);
    psp[kPspTail + tail.size()] = '\r';
    memory_.CopyIn(psp_, 0, psp, sizeof psp);

    std::vector<uint8_t> image = mz.image;
    ApplyRelocations(mz, LoadSegment(), image);
    uint32_t base = static_cast<uint32_t>(LoadSegment()) * 16;
    std::copy(image.begin(), image.end(), memory_.Ram() + base);

    entry = CpuRegisters{};
    entry.cs = static_cast<uint16_t>(LoadSegment() + mz.cs);
    entry.ip = mz.ip;
    entry.ss = static_cast<uint16_t>(LoadSegment() + mz.ss);
    entry.esp = mz.sp;
    entry.ds = psp_;
    entry.es = psp_;
    entry.eflags = 0x0202;  // interrupts enabled
}

// ---- INT 20h and INT 21h ----------------------------------------------------------

// DOS closes what the program left open; that is no close call of its own.
// The command processor then closes a redirected standard output, which
// writes its directory entry; INT 24h goes back to what the PSP kept.
bool DosServices::Terminate(int code) {
    for (uint16_t h = 5; h < kHandleCount; ++h) handles_[h] = Handle{};
    if (stdoutFile_) stdoutFile_->Close();
    memory_.PutWord(0, kCriticalErrorVector * 4, memory_.Word(psp_, kPspCriticalErrorVector));
    memory_.PutWord(0, kCriticalErrorVector * 4 + 2, memory_.Word(psp_, kPspCriticalErrorVector + 2));
    exitCode_ = code;
    return false;
}

bool DosServices::Int20(CpuRegisters&) { return Terminate(0); }

bool DosServices::Int21(CpuRegisters& r) {
    switch (r.Ah()) {
    case 0x00:
        return Terminate(0);
    case 0x02: {
        uint8_t c = r.Dl();
        Output(streams_.output, &c, 1);
        r.SetAl(c);
        return true;
    }
    case 0x0D:
        ResetDisk(r);
        return true;
    case 0x09: {
        std::string text;
        if (!memory_.String(r.ds, r.Dx(), '$', 0x10000, text)) NotModelled(r, "a string without '$'");
        Output(streams_.output, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
        r.SetAl('$');
        return true;
    }
    case 0x19:
        r.SetAl(kCurrentDrive);
        return true;
    case 0x25:  // the vector is stored; the services themselves never go through the table
        memory_.PutWord(0, static_cast<uint16_t>(r.Al() * 4), r.Dx());
        memory_.PutWord(0, static_cast<uint16_t>(r.Al() * 4 + 2), r.ds);
        return true;
    case 0x30:
        r.SetAx(0x1606);  // DOS 6.22
        r.SetBx(0xFF00);
        r.SetCx(0);
        return true;
    case 0x35:
        r.SetBx(memory_.Word(0, static_cast<uint16_t>(r.Al() * 4)));
        r.es = memory_.Word(0, static_cast<uint16_t>(r.Al() * 4 + 2));
        return true;
    case 0x36:
        FreeSpace(r);
        return true;
    case 0x3C:
        CreateFile(r);
        return true;
    case 0x3D:
        OpenFile(r);
        return true;
    case 0x3E:
        CloseFile(r);
        return true;
    case 0x3F:
        ReadFile(r);
        return true;
    case 0x40:
        WriteFile(r);
        return true;
    case 0x43:
        if (r.Al() == 0x00) {
            FileAttributes(r);
        } else {
            NotModelled(r, "INT 21h 43h subfunction " + Hex(r.Al(), 2));
        }
        return true;
    case 0x45:
        DuplicateHandle(r);
        return true;
    case 0x41:
        DeleteFile(r);
        return true;
    case 0x42:
        Seek(r);
        return true;
    case 0x44:
        if (r.Al() == 0x00) {
            DeviceInformation(r);
        } else if (r.Al() == 0x09) {
            DriveAttributes(r);
        } else {
            NotModelled(r, "IOCTL subfunction " + Hex(r.Al(), 2));
        }
        return true;
    case 0x47: {  // every current directory is the root
        uint8_t empty = 0;
        memory_.CopyIn(r.ds, r.Si(), &empty, 1);
        r.SetAx(0x0100);
        r.SetCarry(false);
        return true;
    }
    case 0x48:
        Allocate(r);
        return true;
    case 0x49:
        FreeBlock(r);
        return true;
    case 0x4A:
        Resize(r);
        return true;
    case 0x4B:
        Exec(r);
        return true;
    case 0x4C:
        return Terminate(r.Al());
    case 0x4D:
        r.SetAx(childExitCode_);  // AH 0: normal termination
        return true;
    case 0x51:
    case 0x62:
        r.SetBx(psp_);
        return true;
    case 0x56:
        RenameFile(r);
        return true;
    case 0x60:
        TrueName(r);
        return true;
    default:
        NotModelled(r, "function " + Hex(r.Ah(), 2));
    }
}

void DosServices::NotModelled(const CpuRegisters& r, const std::string& what) {
    char where[16];
    snprintf(where, sizeof where, "%04X:%04X", r.cs, static_cast<uint16_t>(r.ip - 2));
    board_.Fault("INT 21h " + what + " at " + where + " is not modelled by the emulated DOS");
}

void DosServices::Output(int fd, const uint8_t* bytes, uint32_t count) {
    // The host's own buffered output (the board's) goes first, in order.
    fflush(stdout);
    fflush(stderr);
    hostlib::WriteAll(fd, bytes, count);
}

bool DosServices::PathArgument(uint16_t segment, uint16_t offset, std::string& path, CpuRegisters& r) {
    if (!memory_.String(segment, offset, '\0', kMaxPath, path) || path.empty()) {
        r.Fail(kErrorPathNotFound);
        return false;
    }
    return true;
}

int DosServices::FreeHandle() const {
    for (uint16_t h = 5; h < kHandleCount; ++h)
        if (!handles_[h].open) return h;
    return -1;
}

DosServices::Handle* DosServices::OpenHandle(uint16_t handle) {
    if (handle >= kHandleCount || !handles_[handle].open) return nullptr;
    return &handles_[handle];
}

void DosServices::CreateFile(CpuRegisters& r) {
    std::string path, host;
    if (!PathArgument(r.ds, r.Dx(), path, r)) return;
    if (!board_.ResolveDosPath(path, host)) return r.Fail(kErrorPathNotFound);
    int h = FreeHandle();
    if (h < 0) return r.Fail(kErrorTooManyFiles);
    errno = 0;
    std::unique_ptr<DiskFile> f = board_.Disk().Create(path);
    if (!f) return r.Fail(ErrorOf(errno, kErrorPathNotFound));
    handles_[h] = Handle{true, std::move(f), 0, DriveOf(path), false};
    r.SetAx(static_cast<uint16_t>(h));
    r.SetCarry(false);
}

void DosServices::OpenFile(CpuRegisters& r) {
    std::string path, host;
    uint8_t access = r.Al() & 0x07;
    if (access > 2) return r.Fail(kErrorInvalidAccess);
    if (!PathArgument(r.ds, r.Dx(), path, r)) return;
    if (!board_.ResolveDosPath(path, host)) return r.Fail(kErrorPathNotFound);
    int h = FreeHandle();
    if (h < 0) return r.Fail(kErrorTooManyFiles);
    errno = 0;
    std::unique_ptr<DiskFile> f = board_.Disk().Open(path, access != 0);
    if (!f) return r.Fail(ErrorOf(errno, kErrorFileNotFound));
    handles_[h] = Handle{true, std::move(f), 0, DriveOf(path), false};
    r.SetAx(static_cast<uint16_t>(h));
    r.SetCarry(false);
}

// A close writes the file's directory entry; the file itself stays open
// for as long as another handle (a duplicate, the parent's) holds it.
void DosServices::CloseFile(CpuRegisters& r) {
    Handle* h = OpenHandle(r.Bx());
    if (h == nullptr) return r.Fail(kErrorInvalidHandle);
    std::shared_ptr<DiskFile> file = std::move(h->file);
    *h = Handle{};
    if (file && file.use_count() > 1) {
        file->Commit();
    } else if (file) {
        file->Close();
    }
    r.SetCarry(false);
}

// 45h: a second handle for the same open file or device.
void DosServices::DuplicateHandle(CpuRegisters& r) {
    Handle* h = OpenHandle(r.Bx());
    if (h == nullptr) return r.Fail(kErrorInvalidHandle);
    int duplicate = FreeHandle();
    if (duplicate < 0) return r.Fail(kErrorTooManyFiles);
    handles_[duplicate] = *h;
    r.SetAx(static_cast<uint16_t>(duplicate));
    r.SetCarry(false);
}

void DosServices::ReadFile(CpuRegisters& r) {
    Handle* h = OpenHandle(r.Bx());
    if (h == nullptr) return r.Fail(kErrorInvalidHandle);
    uint32_t count = r.Cx();
    std::vector<uint8_t> buffer(count);
    uint32_t done = 0;
    if (h->file != nullptr) {
        long n = h->file->Read(buffer.data(), count);
        CriticalError error;
        if (n < 0 && board_.Disk().TakeCriticalError(error)) return RaiseCritical(error, r);
        if (n < 0) return r.Fail(kErrorAccessDenied);
        done = static_cast<uint32_t>(n);
    } else if (h->device <= 2) {
        while (done < count) {
            ssize_t n = read(streams_.input, buffer.data() + done, count - done);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return r.Fail(kErrorAccessDenied);
            if (n == 0) break;
            done += static_cast<uint32_t>(n);
            // The console hands over one line at a time.
            if (buffer[done - 1] == '\n') break;
        }
    }
    memory_.CopyIn(r.ds, r.Dx(), buffer.data(), done);
    r.SetAx(static_cast<uint16_t>(done));
    r.SetCarry(false);
}

void DosServices::WriteFile(CpuRegisters& r) {
    uint16_t handle = r.Bx();
    Handle* h = OpenHandle(handle);
    if (h == nullptr) return r.Fail(kErrorInvalidHandle);
    uint32_t count = r.Cx();
    std::vector<uint8_t> buffer(count);
    memory_.CopyOut(r.ds, r.Dx(), buffer.data(), count);
    if (h->file == nullptr) {
        if (h->device <= 1)
            Output(streams_.output, buffer.data(), count);
        else if (h->device == 2)
            Output(streams_.error, buffer.data(), count);
        r.SetAx(static_cast<uint16_t>(count));  // AUX and PRN take everything and keep nothing
        r.SetCarry(false);
        return;
    }
    h->written = true;
    if (count == 0) {  // a zero-length write sets the file's size to the position
        if (!h->file->Truncate()) return r.Fail(kErrorAccessDenied);
        r.SetAx(0);
        r.SetCarry(false);
        return;
    }
    // A full disk takes what fits: DOS reports the short count.
    long done = h->file->Write(buffer.data(), count);
    CriticalError error;
    if (done < 0 && board_.Disk().TakeCriticalError(error)) return RaiseCritical(error, r);
    if (done < 0) return r.Fail(kErrorAccessDenied);
    r.SetAx(static_cast<uint16_t>(done));
    r.SetCarry(false);
}

void DosServices::DeleteFile(CpuRegisters& r) {
    std::string path, host;
    if (!PathArgument(r.ds, r.Dx(), path, r)) return;
    if (!board_.ResolveDosPath(path, host)) return r.Fail(kErrorPathNotFound);
    errno = 0;
    if (!board_.Disk().Remove(path)) return r.Fail(ErrorOf(errno, kErrorFileNotFound));
    r.SetCarry(false);
}

// DS:DX the path; CX the attributes.
void DosServices::FileAttributes(CpuRegisters& r) {
    std::string path, host;
    if (!PathArgument(r.ds, r.Dx(), path, r)) return;
    if (!board_.ResolveDosPath(path, host)) return r.Fail(kErrorPathNotFound);
    uint16_t attributes = 0;
    errno = 0;
    if (!board_.Disk().Attributes(path, attributes)) return r.Fail(ErrorOf(errno, kErrorFileNotFound));
    r.SetCx(attributes);
    r.SetCarry(false);
}

// DS:DX the old name, ES:DI the new one.
void DosServices::RenameFile(CpuRegisters& r) {
    std::string from, to, host;
    if (!PathArgument(r.ds, r.Dx(), from, r) || !PathArgument(r.es, r.Di(), to, r)) return;
    if (!board_.ResolveDosPath(from, host) || !board_.ResolveDosPath(to, host)) return r.Fail(kErrorPathNotFound);
    errno = 0;
    if (!board_.Disk().Rename(from, to)) return r.Fail(ErrorOf(errno, kErrorFileNotFound));
    r.SetCarry(false);
}

// Nothing comes back, not even the carry flag.
void DosServices::ResetDisk(CpuRegisters&) { board_.ResetDisk(); }

void DosServices::Seek(CpuRegisters& r) {
    Handle* h = OpenHandle(r.Bx());
    if (h == nullptr) return r.Fail(kErrorInvalidHandle);
    uint8_t whence = r.Al();
    if (whence > 2) return r.Fail(kErrorInvalidFunction);
    uint32_t raw = (static_cast<uint32_t>(r.Cx()) << 16) | r.Dx();
    uint64_t at = 0;
    if (h->file != nullptr) {
        int64_t offset = whence == 0 ? static_cast<int64_t>(raw) : static_cast<int64_t>(static_cast<int32_t>(raw));
        if (!h->file->Seek(offset, whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END, at) || at > 0xFFFFFFFF)
            return r.Fail(kErrorInvalidFunction);
    }
    r.SetAx(static_cast<uint16_t>(at));
    r.SetDx(static_cast<uint16_t>(static_cast<uint32_t>(at) >> 16));
    r.SetCarry(false);
}

void DosServices::DeviceInformation(CpuRegisters& r) {
    uint16_t handle = r.Bx();
    Handle* h = OpenHandle(handle);
    if (h == nullptr) return r.Fail(kErrorInvalidHandle);
    uint16_t info = 0;
    if (h->file == nullptr && h->device <= 2) {
        if (!board_.GetDeviceInformation(h->device, info)) return r.Fail(kErrorInvalidHandle);
    } else if (h->file == nullptr) {
        info = kDeviceCharacter;
    } else {
        info = static_cast<uint16_t>((h->drive & 0x3F) | (h->written ? 0 : kFileNotWritten));
    }
    r.SetDx(info);
    r.SetAx(info);
    r.SetCarry(false);
}

// 4409h: BL the drive (0 the current one); DX its attributes.
void DosServices::DriveAttributes(CpuRegisters& r) {
    uint16_t attributes = 0;
    if (!board_.DriveAttributes(r.Bl(), attributes)) return r.Fail(kErrorInvalidDrive);
    r.SetDx(attributes);
    r.SetCarry(false);
}

// ---- disk errors -------------------------------------------------------------------

// The call is left undone until the handler has answered.
void DosServices::RaiseCritical(const CriticalError& error, const CpuRegisters& r) {
    critical_.raised = true;
    critical_.error = error;
    critical_.call = r;
    critical_.byProgram = memory_.Word(0, kCriticalErrorVector * 4) != kDosCriticalHandlerOffset ||
                          memory_.Word(0, kCriticalErrorVector * 4 + 2) != kDosCodeSegment;
}

// AH: Ignore, Retry and Fail allowed (bits 5-3), the data area (bits 2-1),
// a write (bit 0); DI: read fault (0Bh) or write fault (0Ah).
bool DosServices::TakeCriticalCall(CriticalCall& call) {
    if (!critical_.raised) return false;
    critical_.raised = false;
    uint8_t kind = static_cast<uint8_t>(0x38 | 0x06 | (critical_.error.write ? 0x01 : 0x00));
    call.ax = static_cast<uint16_t>((kind << 8) | critical_.error.drive);
    call.di = critical_.error.write ? 0x0A : 0x0B;
    call.bp = kDosCodeSegment;
    call.si = kDiskDeviceHeaderOffset;
    return true;
}

uint8_t DosServices::AskAtPrompt() { return static_cast<uint8_t>(board_.AskAtDosPrompt(critical_.error)); }

// A failed call comes back with access denied in AX (59h would say 53h,
// fail on INT 24h).
bool DosServices::AnswerCritical(uint8_t answer, CpuRegisters& r) {
    if (answer > static_cast<uint8_t>(CriticalAnswer::kFail))
        board_.Fault("the INT 24h handler answered AL = " + Hex(answer, 2) + ", which DOS does not know");
    const CriticalAnswer a = static_cast<CriticalAnswer>(answer);
    board_.NoteCriticalError(critical_.error, a, critical_.byProgram);
    switch (a) {
    case CriticalAnswer::kRetry:
        return Int21(r);
    case CriticalAnswer::kIgnore: {
        Handle* h = OpenHandle(r.Bx());
        long done = h != nullptr && h->file ? h->file->Skip(r.Cx(), critical_.error.write) : 0;
        r.SetAx(static_cast<uint16_t>(done));
        r.SetCarry(false);
        return true;
    }
    case CriticalAnswer::kFail:
        r.Fail(kErrorAccessDenied);
        return true;
    case CriticalAnswer::kAbort:
        board_.SayProgramEnded(critical_.error);
        return Terminate(0);
    }
    return true;
}

void DosServices::Allocate(CpuRegisters& r) {
    uint16_t segment = 0, largest = 0;
    if (!arena_.Allocate(r.Bx(), segment, largest)) {
        r.Fail(kErrorNoMemory);
        r.SetBx(largest);
        return;
    }
    r.SetAx(segment);
    r.SetCarry(false);
}

void DosServices::FreeBlock(CpuRegisters& r) {
    if (!arena_.Free(r.es)) return r.Fail(kErrorInvalidBlock);
    r.SetCarry(false);
}

void DosServices::Resize(CpuRegisters& r) {
    bool known = false;
    uint16_t largest = 0;
    if (!arena_.Resize(r.es, r.Bx(), known, largest)) {
        if (!known) return r.Fail(kErrorInvalidBlock);
        r.Fail(kErrorNoMemory);
        r.SetBx(largest);
        return;
    }
    r.SetCarry(false);
}

// Only the command processor runs, and only "COMSPEC /C command": the board
// carries it out. Any other program is not modelled.
void DosServices::Exec(CpuRegisters& r) {
    if (r.Al() != 0x00) NotModelled(r, "EXEC subfunction " + Hex(r.Al(), 2));
    std::string path, host;
    if (!PathArgument(r.ds, r.Dx(), path, r)) return;
    char mine[kMaxPath], comspec[kMaxPath];
    bool isComspec = !board_.Comspec().empty() && board_.TrueName(path.c_str(), mine, sizeof mine) &&
                     board_.TrueName(board_.Comspec().c_str(), comspec, sizeof comspec) && std::string(mine) == comspec;
    if (!isComspec) {
        struct stat st;
        if (!board_.ResolveDosPath(path, host) || stat(host.c_str(), &st) != 0) return r.Fail(kErrorFileNotFound);
        NotModelled(r, "EXEC of " + path + " (only the command processor runs)");
    }
    uint16_t tailOffset = memory_.Word(r.es, static_cast<uint16_t>(r.Bx() + 2));
    uint16_t tailSegment = memory_.Word(r.es, static_cast<uint16_t>(r.Bx() + 4));
    uint8_t length = memory_.Byte(tailSegment, tailOffset);
    std::string tail;
    for (uint8_t i = 0; i < length; ++i)
        tail.push_back(static_cast<char>(memory_.Byte(tailSegment, static_cast<uint16_t>(tailOffset + 1 + i))));
    tail = Trim(tail);
    if (hostlib::UpperAscii(tail.substr(0, 2)) != "/C") NotModelled(r, "EXEC of the command processor without /C");
    int code = RunCommandProcessor(Trim(tail.substr(2)));
    if (code < 0) return r.Fail(kErrorFileNotFound);
    childExitCode_ = static_cast<uint8_t>(code);
    r.SetCarry(false);
}

int DosServices::RunCommandProcessor(const std::string& command) {
    std::string text;
    int code;
    {
        CapturedStdout capture;
        code = board_.RunCommandProcessor(command.c_str());
        text = capture.Take();
    }
    if (streams_.commandCrLf) {
        std::string crlf;
        for (char c : text) {
            if (c == '\n') crlf.push_back('\r');
            crlf.push_back(c);
        }
        text.swap(crlf);
    }
    Output(streams_.output, reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
    return code;
}

// AX = FFFFh (and nothing else changed) for a drive that is not mapped.
void DosServices::FreeSpace(CpuRegisters& r) {
    DiskSpace space;
    if (!board_.GetDiskSpace(r.Dl(), space)) {
        r.SetAx(0xFFFF);
        return;
    }
    r.SetAx(space.sectorsPerCluster);
    r.SetBx(space.freeClusters);
    r.SetCx(space.bytesPerSector);
    r.SetDx(space.totalClusters);
}

void DosServices::TrueName(CpuRegisters& r) {
    std::string path, host;
    if (!PathArgument(r.ds, r.Si(), path, r)) return;
    char out[kMaxPath];
    if (!board_.TrueName(path.c_str(), out, sizeof out))
        return r.Fail(board_.ResolveDosPath(path, host) ? kErrorFileNotFound : kErrorPathNotFound);
    memory_.CopyIn(r.es, r.Di(), reinterpret_cast<const uint8_t*>(out), static_cast<uint32_t>(strlen(out) + 1));
    r.SetCarry(false);
}

}  // namespace vboard::cpu
