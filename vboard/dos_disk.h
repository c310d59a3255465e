// The board's disks as a DOS program changes them: files opened, created,
// written and deleted through DOS, held by a write-behind cache when the
// board has one, and every operation that changes what is stored counted.
#ifndef TOVRIN_VBOARD_DOS_DISK_H
#define TOVRIN_VBOARD_DOS_DISK_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>  // dev_t

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"  // DiskSpace
#include "vboard/dos_drives.h"
#include "vboard/profile.h"  // CriticalAnswer

namespace vboard {

// What a write-behind cache holds of one file: its whole content, or that
// it is deleted, until the disk is reset. Room on the drive is taken as the
// program writes, as DOS allocates clusters then: the cache holds sectors,
// not room.
struct HeldFile {
    std::string hostPath;
    bool exists = false;
    std::vector<uint8_t> bytes;
    bool dirty = false;
    dev_t device = 0;            // the host file system of its folder
    uint64_t hostAllocated = 0;  // what the host file there takes, given back when it is replaced
};

// A disk reset writes what the cache holds in blocks of this size; each
// block written is one operation that changes what is stored.
constexpr size_t kCacheBlockSize = 4096;

// The buffer of a stream the program opens for reading only.
constexpr size_t kReadBufferSize = 0x10000;

// A file written straight to the host gets its bytes in whole blocks of this
// size at block boundaries (the host's page cache takes such writes at a
// fraction of the cost of a program's odd-sized ones): what a write leaves
// past the last boundary waits in the file's tail until the next write or
// anything else that the disk is asked.
constexpr size_t kHostWriteBlock = 0x10000;

class DosDisk;

// A read or write that failed as a disk error (INT 24h): the call, undone,
// waits for DOS's answer.
struct CriticalError {
    std::string path;  // the file's canonical DOS path
    bool write = false;
    uint8_t drive = 0;  // 0 = A:, as INT 24h gives it in AL
};

// One file open through DOS: the host file itself, or what the cache holds
// of it. Failures return -1 or false with errno set; a read or write that
// meets the disk's critical error does nothing and fails with EIO.
class DiskFile {
public:
    ~DiskFile();  // closes without counting, as DOS does at a program's end
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    long Read(void* buffer, size_t count);
    // One operation, whatever the count.
    long Write(const void* buffer, size_t count);
    bool Seek(int64_t offset, int whence, uint64_t& position);
    // Sets the size to the position (a DOS write of 0 bytes); one operation.
    bool Truncate();
    // One operation; the file is of no use afterwards.
    bool Close();
    // A call answered Ignore at its disk error: it reports count bytes done
    // (a read up to the end of the file) and moves the position on, but
    // nothing is read into the buffer and nothing written (a write past the
    // end leaves zeros). A write is one operation.
    long Skip(size_t count, bool write);

    // The file behind a redirected standard output: its directory entry
    // keeps the size of the last commit, so what is written after it reaches
    // the disk only with Commit (a close of this or of a duplicate handle);
    // a warm boot or a power cut loses it.
    void DeferEntry() { deferred_ = true; }
    // One operation (the directory entry written).
    bool Commit();

    // Read and Write as the board's DOS makes them for the stdio streams: a
    // disk error is answered there and then (DosDisk::Answer).
    long ReadAnswered(void* buffer, size_t count);
    long WriteAnswered(const void* buffer, size_t count);

private:
    friend class DosDisk;
    friend FILE* OpenStdioStream(std::unique_ptr<DiskFile> file, const char* mode);
    DiskFile(DosDisk& disk, bool canRead, bool canWrite) : disk_(disk), canRead_(canRead), canWrite_(canWrite) {}
    uint64_t Position() const;
    // The write itself, uncounted.
    long WriteNow(const void* buffer, size_t count);
    // WriteNow of a file written straight to the host, through the tail.
    long WriteThroughTail(const uint8_t* bytes, size_t count);
    // Whether a write of count bytes may leave bytes in the tail: only where
    // the host has ample room (a full disk must fail the write that fills it).
    bool MayHoldTail(size_t count) const;
    // The tail, written to the host (uncounted); false when it was not.
    bool WriteOutTail();
    // Notes which host file fd_ is.
    void NoteHostFile();
    // What a deferred entry holds back, written now (uncounted).
    bool WritePending();
    template <typename Call>
    long Answered(long result, size_t count, bool write, Call call);

    DosDisk& disk_;
    bool canRead_;
    bool canWrite_;
    int fd_ = -1;
    std::shared_ptr<HeldFile> held_;
    uint64_t position_ = 0;   // of a held file
    FILE* stream_ = nullptr;  // the stdio stream over it, once there is one
    bool flaky_ = false;      // the file with the board's flaky byte
    bool critical_ = false;   // the file of the board's critical error
    std::string key_;         // its canonical DOS path
    bool deferred_ = false;
    std::vector<uint8_t> pending_;  // written since the last commit
    std::vector<char> readBuffer_;  // the buffer of a stream for reading only
    std::vector<uint8_t> tail_;     // written, not yet on the host, from the host file's position
    dev_t hostDevice_ = 0;          // the host file fd_ is
    ino_t hostInode_ = 0;
};

class DosDisk {
public:
    explicit DosDisk(const DosDrives& drives) : drives_(drives) {}
    // Closes the streams still open (CloseStreamsLeftOpen).
    ~DosDisk();
    DosDisk(const DosDisk&) = delete;
    DosDisk& operator=(const DosDisk&) = delete;

    // Writes of every file are held from now on (a write-behind cache).
    void SetWriteBehind(bool on) { writeBehind_ = on; }
    bool WriteBehind() const { return writeBehind_; }
    // The cache's writes fail (a bad sector): a reset writes nothing and
    // what the cache held is lost.
    void SetFlushFails(bool on) { flushFails_ = on; }
    // Called after each operation that changes what is stored; it may not
    // return (a power cut).
    void SetOperationCounter(std::function<void()> counted) { counted_ = std::move(counted); }

    // A failing medium: from the second read of the byte at `offset` of
    // `file` (a DOS name, or a path with a backslash; any case) on, every
    // read of it returns its bits flipped.
    void SetFlakyByte(const std::string& file, uint32_t offset);
    // A disk error: the first read or write (`write`) of `file` (as for the
    // flaky byte) whose range covers byte `offset` fails, once; the call
    // returns -1 (EIO) and TakeCriticalError then says so.
    void SetCriticalError(const std::string& file, uint32_t offset, bool write);
    // True once after the call that failed so; the caller is DOS and asks
    // for the answer.
    bool TakeCriticalError(CriticalError& error);
    // How DOS answers a disk error in the stdio streams (the host program's
    // files); it does not return for Abort. Default: Fail.
    void SetCriticalAnswer(std::function<CriticalAnswer(const CriticalError&)> answer) { answer_ = std::move(answer); }
    CriticalAnswer Answer(const CriticalError& error) const { return answer_ ? answer_(error) : CriticalAnswer::kFail; }

    // What INT 21h 36h reports of every drive (none: its host file system's
    // free space).
    void SetFreeKb(std::optional<uint32_t> kb) { freeKb_ = kb; }
    // INT 21h 36h of a drive (0 = the current drive C:, 1 = A:, ...); false
    // for a drive that is not mapped.
    bool Space(uint8_t drive, DiskSpace& space) const;

    // An existing file; ENOENT when there is none, EACCES for a folder or
    // anything else that is no file.
    std::unique_ptr<DiskFile> Open(const std::string& dosPath, bool canWrite);
    // Creates the file or empties the one there; one operation.
    std::unique_ptr<DiskFile> Create(const std::string& dosPath);
    // One operation.
    bool Remove(const std::string& dosPath);
    // Gives the file at `from` the name `to` (a path on the same drive);
    // one operation. EACCES when a file of that name is there or the two
    // lie on different drives (DOS's "not same device"), ENOENT when there
    // is nothing to rename. With a write-behind cache the rename is held
    // until the reset, as the directory's sectors are.
    bool Rename(const std::string& from, const std::string& to);
    // True when the program would find a file at the path.
    bool IsFile(const std::string& dosPath) const;
    // INT 21h 4300h: 01h for a read-only file, 10h for a folder, 0 for any
    // other file; false (ENOENT) when there is nothing at the path. A host
    // file without its owner's write permission is a read-only DOS file:
    // DOS opens it for reading only and neither deletes nor overwrites it,
    // whoever runs the board.
    bool Attributes(const std::string& dosPath, uint16_t& attributes) const;

    // The disk reset: what the cache holds goes to the host folders, one
    // counted operation per block written (a power cut may fall between
    // two). Afterwards the program reads what the disk has.
    void Reset();
    // The power fails or the machine restarts: what is held is lost.
    void Drop();
    // The tail of the file that has one, written to the host (see
    // kHostWriteBlock); every call of the disk but a further write of that
    // file makes it first, and so must anything that looks at the host's
    // files while the program runs.
    bool WriteOutTail() const;
    // WriteOutTail where a call on `file` could see what the tail holds (a
    // write of the file with the tail adds to it).
    bool WriteOutTailOf(const DiskFile& file, bool writing = false) const;
    // What DOS does at a program's end: closes, without counting, every
    // stream the program left open (a run may leave its image file open).
    void CloseStreamsLeftOpen();

private:
    friend class DiskFile;
    friend FILE* OpenStdioStream(std::unique_ptr<DiskFile> file, const char* mode);
    void Counted();
    // Null when the cache holds nothing of the file.
    std::shared_ptr<HeldFile> Held(const std::string& key) const;
    // An empty file (created) or none (deleted), held until the reset.
    std::shared_ptr<HeldFile> Hold(const std::string& key, const std::string& hostPath, bool exists);
    // The host path and the cache's key; `entry`, when given, what the
    // lookup found at the host path.
    bool Locate(const std::string& dosPath, std::string& hostPath, std::string& key, HostEntry* entry = nullptr) const;
    // The largest size up to `wanted` that the drive has room for, counting
    // what the cache has taken on the same file system.
    uint64_t RoomFor(const HeldFile& file, uint64_t wanted) const;
    // Writes one held file to the host, counting each block.
    void Flush(HeldFile& file);
    bool NameMatches(const std::string& file, const std::string& key) const;
    bool IsFlaky(const std::string& key) const;
    bool IsCritical(const std::string& key) const;
    // Whether a call of count bytes from `start` meets the critical error,
    // which it then raises.
    bool RaiseCritical(const std::string& key, uint64_t start, size_t count, bool write);
    // After a read of count bytes from `start` into buffer: the flaky byte,
    // read once more, and flipped from its second read on.
    void SpoilRead(uint64_t start, uint8_t* buffer, size_t count);

    const DosDrives& drives_;
    bool writeBehind_ = false;
    bool flushFails_ = false;
    std::function<void()> counted_;
    std::map<std::string, std::shared_ptr<HeldFile>> held_;  // by the canonical DOS path
    std::set<DiskFile*> streams_;                            // the files behind open stdio streams
    mutable DiskFile* tailed_ = nullptr;                     // the one file with a tail
    struct Flaky {
        std::string file;  // upper case
        uint32_t offset = 0;
        uint64_t reads = 0;
    };
    std::optional<Flaky> flaky_;
    struct Critical {
        std::string file;  // upper case
        uint32_t offset = 0;
        bool write = false;
        bool raised = false;
    };
    std::optional<Critical> critical_;
    std::optional<CriticalError> pendingCritical_;
    std::function<CriticalAnswer(const CriticalError&)> answer_;
    std::optional<uint32_t> freeKb_;
};

// A C stdio stream over a disk file: what the program's door hands out on
// the host. A stream that may write is unbuffered, so that each fwrite of
// the program is one DOS write.
// Closing it closes the file. Null (the file closed uncounted) when no
// stream can be made.
FILE* OpenStdioStream(std::unique_ptr<DiskFile> file, const char* mode);

}  // namespace vboard

#endif
