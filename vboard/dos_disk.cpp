// Files through DOS on the board's drives, with the write-behind cache.
#include "vboard/dos_disk.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>

#include "hostlib/file_io.h"
#include "hostlib/text_forms.h"     // UpperAscii
#include "platform/host/machine.h"  // DiskSpaceOf

namespace vboard {

namespace {

// The host file system that holds the file's folder: its device, the bytes
// free on it and the size its room is counted in.
bool FileSystemOf(const std::string& hostPath, dev_t& device, uint64_t& freeBytes, uint64_t& block) {
    size_t slash = hostPath.rfind('/');
    std::string folder = slash == std::string::npos ? "." : hostPath.substr(0, slash == 0 ? 1 : slash);
    struct stat st;
    struct statvfs vfs;
    if (stat(folder.c_str(), &st) != 0 || statvfs(folder.c_str(), &vfs) != 0) return false;
    device = st.st_dev;
    block = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
    if (block == 0) block = 1;
    freeBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return true;
}

// What a host file takes on its file system; 0 when there is none.
uint64_t AllocatedOnHost(const std::string& hostPath) {
    struct stat st;
    if (stat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<uint64_t>(st.st_blocks) * 512;
}

// Where a held file lies and what the host file it replaces takes.
void PlaceHeld(HeldFile& held) {
    uint64_t freeBytes = 0;
    uint64_t block = 0;
    if (!FileSystemOf(held.hostPath, held.device, freeBytes, block)) held.device = 0;
    held.hostAllocated = AllocatedOnHost(held.hostPath);
}

uint64_t RoundUp(uint64_t size, uint64_t block) { return (size + block - 1) / block * block; }

// Closes a host file descriptor when it goes.
struct HostFd {
    explicit HostFd(int descriptor) : fd(descriptor) {}
    ~HostFd() {
        if (fd >= 0) close(fd);
    }
    HostFd(const HostFd&) = delete;
    HostFd& operator=(const HostFd&) = delete;
    int fd;
};

// errno for a path that is there but is no file.
int NotAFile(const struct stat& st) { return S_ISDIR(st.st_mode) ? EISDIR : EACCES; }

// A host file without its owner's write permission: a read-only DOS file.
bool IsReadOnly(const struct stat& st) { return S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0; }

// stat() of a located host path, answered from the lookup when it met the
// path or found it missing.

bool StatLocated(const std::string& hostPath, const HostEntry& entry, struct stat& st) {
    if (entry.state == HostEntry::State::kPresent) {
        st = entry.info;
        return true;
    }
    if (entry.state == HostEntry::State::kMissing) {
        errno = ENOENT;
        return false;
    }
    return stat(hostPath.c_str(), &st) == 0;
}

}  // namespace

// ---- one open file ------------------------------------------------------------

DiskFile::~DiskFile() {
    disk_.WriteOutTailOf(*this);
    if (disk_.tailed_ == this) disk_.tailed_ = nullptr;  // a tail that could not be written
    if (fd_ >= 0) close(fd_);
    if (stream_ != nullptr) disk_.streams_.erase(this);
}

uint64_t DiskFile::Position() const {
    if (held_) return position_;
    off_t at = lseek(fd_, 0, SEEK_CUR);
    return at < 0 ? 0 : static_cast<uint64_t>(at) + tail_.size();
}

long DiskFile::Read(void* buffer, size_t count) {
    if (!disk_.WriteOutTailOf(*this)) return -1;
    if (!canRead_) {
        errno = EBADF;
        return -1;
    }
    if (critical_ && disk_.RaiseCritical(key_, Position(), count, false)) {
        errno = EIO;
        return -1;
    }
    if (held_) {
        size_t size = held_->bytes.size();
        size_t n = position_ >= size ? 0 : std::min(count, static_cast<size_t>(size - position_));
        if (n > 0) memcpy(buffer, held_->bytes.data() + position_, n);
        if (flaky_) disk_.SpoilRead(position_, static_cast<uint8_t*>(buffer), n);
        position_ += n;
        return static_cast<long>(n);
    }
    off_t start = flaky_ ? lseek(fd_, 0, SEEK_CUR) : 0;
    size_t done = 0;
    while (done < count) {
        ssize_t n = read(fd_, static_cast<uint8_t*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return done > 0 ? static_cast<long>(done) : -1;
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    if (flaky_ && start >= 0) disk_.SpoilRead(static_cast<uint64_t>(start), static_cast<uint8_t*>(buffer), done);
    return static_cast<long>(done);
}

long DiskFile::Write(const void* buffer, size_t count) {
    if (!disk_.WriteOutTailOf(*this, true)) return -1;
    if (!canWrite_) {
        errno = EBADF;
        return -1;
    }
    if (critical_ && disk_.RaiseCritical(key_, Position() + pending_.size(), count, true)) {
        errno = EIO;
        return -1;
    }
    long result;
    if (deferred_) {
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
        pending_.insert(pending_.end(), bytes, bytes + count);
        result = static_cast<long>(count);
    } else {
        result = WriteNow(buffer, count);
    }
    disk_.Counted();
    return result;
}

long DiskFile::WriteNow(const void* buffer, size_t count) {
    long result;
    if (held_) {
        // DOS takes the clusters now; a full disk takes what fits.
        uint64_t room = disk_.RoomFor(*held_, position_ + count);
        size_t n = room > position_ ? static_cast<size_t>(std::min<uint64_t>(count, room - position_)) : 0;
        if (n == 0 && count > 0) {
            errno = ENOSPC;
            result = -1;
        } else {
            std::vector<uint8_t>& bytes = held_->bytes;
            if (bytes.size() < position_ + n) bytes.resize(position_ + n);
            if (n > 0) memcpy(bytes.data() + position_, buffer, n);
            position_ += n;
            held_->dirty = true;
            result = static_cast<long>(n);
        }
    } else if (MayHoldTail(count)) {
        result = WriteThroughTail(static_cast<const uint8_t*>(buffer), count);
    } else if (!WriteOutTail()) {
        result = -1;
    } else {
        size_t done = 0;
        bool all = hostlib::WriteAll(fd_, buffer, count, &done);
        result = all || done > 0 ? static_cast<long>(done) : -1;  // a full disk takes what fits
    }
    return result;
}

void DiskFile::NoteHostFile() {
    struct stat st;
    if (fstat(fd_, &st) != 0) return;
    hostDevice_ = st.st_dev;
    hostInode_ = st.st_ino;
}

bool DiskFile::MayHoldTail(size_t count) const {
    // Room for what may wait, with a wide margin for what else the host writes.
    constexpr uint64_t kMargin = 64ull << 20;
    if (deferred_ || flaky_ || critical_) return false;
    struct statvfs fs;
    if (fstatvfs(fd_, &fs) != 0) return false;
    return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize >= tail_.size() + count + kMargin;
}

long DiskFile::WriteThroughTail(const uint8_t* bytes, size_t count) {
    off_t at = lseek(fd_, 0, SEEK_CUR);
    if (at < 0) return -1;
    const uint64_t start = static_cast<uint64_t>(at);
    const uint64_t end = start + tail_.size() + count;
    const uint64_t cut = end / kHostWriteBlock * kHostWriteBlock;
    if (cut <= start) {
        // The tail and this write lie in one block.
        tail_.insert(tail_.end(), bytes, bytes + count);
        disk_.tailed_ = this;
        return static_cast<long>(count);
    }
    // [start, cut): the tail, then the first bytes of this write.
    const size_t held = tail_.size();
    const size_t now = static_cast<size_t>(cut - start) - held;
    size_t done = 0;
    const bool whole = hostlib::WriteAll(fd_, tail_.data(), held, bytes, now, &done);
    tail_.clear();
    disk_.tailed_ = nullptr;
    if (!whole) {
        // A full disk takes what fits (errno says why it took no more);
        // what it does not take of the tail is lost as a full disk loses it.
        const size_t landed = done > held ? done - held : 0;
        return landed > 0 ? static_cast<long>(landed) : -1;
    }
    tail_.assign(bytes + now, bytes + count);
    if (!tail_.empty()) disk_.tailed_ = this;
    return static_cast<long>(count);
}

bool DiskFile::WriteOutTail() {
    if (tail_.empty()) return true;
    const bool all = hostlib::WriteAll(fd_, tail_.data(), tail_.size());
    tail_.clear();
    if (disk_.tailed_ == this) disk_.tailed_ = nullptr;
    return all;
}

long DiskFile::Skip(size_t count, bool write) {
    disk_.WriteOutTailOf(*this);
    uint64_t at = Position();
    uint64_t size = 0;
    if (held_) {
        size = held_->bytes.size();
    } else {
        struct stat st;
        if (fstat(fd_, &st) == 0) size = static_cast<uint64_t>(st.st_size);
    }
    uint64_t end = at + count;
    if (!write) end = std::min(end, std::max(size, at));
    if (write && end > size) {
        if (held_) {
            held_->bytes.resize(end);
            held_->dirty = true;
        } else if (ftruncate(fd_, static_cast<off_t>(end)) != 0) {
            end = at;
        }
    }
    if (held_) {
        position_ = end;
    } else {
        lseek(fd_, static_cast<off_t>(end), SEEK_SET);
    }
    if (write) disk_.Counted();
    return static_cast<long>(end - at);
}

bool DiskFile::WritePending() {
    if (pending_.empty()) return true;
    bool ok = WriteNow(pending_.data(), pending_.size()) == static_cast<long>(pending_.size());
    pending_.clear();
    return ok;
}

bool DiskFile::Commit() {
    bool ok = disk_.WriteOutTailOf(*this);
    ok = WritePending() && ok;
    disk_.Counted();
    return ok;
}

// The answer to the disk error that the call of count bytes just raised
// (Abort does not come back): `call` makes it again for Retry.
template <typename Call>
long DiskFile::Answered(long result, size_t count, bool write, Call call) {
    CriticalError error;
    if (result >= 0 || !disk_.TakeCriticalError(error)) return result;
    switch (disk_.Answer(error)) {
    case CriticalAnswer::kRetry:
        return call();
    case CriticalAnswer::kIgnore:
        return Skip(count, write);
    default:
        errno = EIO;
        return -1;
    }
}

long DiskFile::ReadAnswered(void* buffer, size_t count) {
    return Answered(Read(buffer, count), count, false, [&] { return Read(buffer, count); });
}

long DiskFile::WriteAnswered(const void* buffer, size_t count) {
    return Answered(Write(buffer, count), count, true, [&] { return Write(buffer, count); });
}

bool DiskFile::Seek(int64_t offset, int whence, uint64_t& position) {
    if (!disk_.WriteOutTailOf(*this)) return false;
    if (!held_) {
        off_t at = lseek(fd_, static_cast<off_t>(offset), whence);
        if (at < 0) return false;
        position = static_cast<uint64_t>(at);
        return true;
    }
    int64_t base = whence == SEEK_SET   ? 0
                   : whence == SEEK_CUR ? static_cast<int64_t>(position_)
                                        : static_cast<int64_t>(held_->bytes.size());
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) {
        errno = EINVAL;
        return false;
    }
    if (base + offset < 0) {
        errno = EINVAL;
        return false;
    }
    position_ = static_cast<uint64_t>(base + offset);
    position = position_;
    return true;
}

bool DiskFile::Truncate() {
    if (!disk_.WriteOutTailOf(*this)) return false;
    if (!canWrite_) {
        errno = EBADF;
        return false;
    }
    bool ok = true;
    if (held_) {
        if (disk_.RoomFor(*held_, position_) < position_) {
            errno = ENOSPC;
            ok = false;
        } else {
            held_->bytes.resize(position_);
            held_->dirty = true;
        }
    } else {
        off_t at = lseek(fd_, 0, SEEK_CUR);
        ok = at >= 0 && ftruncate(fd_, at) == 0;
    }
    disk_.Counted();
    return ok;
}

bool DiskFile::Close() {
    bool ok = disk_.WriteOutTailOf(*this);
    ok = WritePending() && ok;
    if (fd_ >= 0) {
        ok = close(fd_) == 0 && ok;
        fd_ = -1;
    }
    held_.reset();
    disk_.Counted();
    return ok;
}

// ---- the disk ------------------------------------------------------------------

void DosDisk::Counted() {
    if (counted_) counted_();
}

bool DosDisk::WriteOutTail() const { return tailed_ == nullptr || tailed_->WriteOutTail(); }

bool DosDisk::WriteOutTailOf(const DiskFile& file, bool writing) const {
    if (tailed_ == nullptr) return true;
    // A further write of the file with the tail adds to it.
    if (tailed_ == &file) return writing || tailed_->WriteOutTail();
    // Another file's call waits for the tail only where it could meet the
    // same host file, or writes (one file holds a tail at a time).
    const bool meets =
        writing || file.held_ || (file.hostDevice_ == tailed_->hostDevice_ && file.hostInode_ == tailed_->hostInode_);
    return !meets || tailed_->WriteOutTail();
}

bool DosDisk::Locate(const std::string& dosPath, std::string& hostPath, std::string& key, HostEntry* entry) const {
    if (!drives_.Locate(dosPath, hostPath, key, entry)) {
        errno = ENOENT;
        return false;
    }
    return true;
}

std::shared_ptr<HeldFile> DosDisk::Held(const std::string& key) const {
    auto it = held_.find(key);
    return it == held_.end() ? nullptr : it->second;
}

std::shared_ptr<HeldFile> DosDisk::Hold(const std::string& key, const std::string& hostPath, bool exists) {
    std::shared_ptr<HeldFile>& held = held_[key];
    if (!held) {
        held = std::make_shared<HeldFile>();
        held->hostPath = hostPath;
        PlaceHeld(*held);
    }
    held->exists = exists;
    held->bytes.clear();
    held->dirty = true;
    return held;
}

std::unique_ptr<DiskFile> DosDisk::Open(const std::string& dosPath, bool canWrite) {
    WriteOutTail();
    std::string host, key;
    HostEntry entry;
    if (!Locate(dosPath, host, key, &entry)) return nullptr;
    std::unique_ptr<DiskFile> file(new DiskFile(*this, true, canWrite));
    file->flaky_ = IsFlaky(key);
    file->critical_ = IsCritical(key);
    file->key_ = key;
    if (std::shared_ptr<HeldFile> held = Held(key)) {
        if (!held->exists) {
            errno = ENOENT;
            return nullptr;
        }
        file->held_ = held;
        return file;
    }
    struct stat st;
    if (!StatLocated(host, entry, st)) return nullptr;
    // A FIFO or device would block the open (or every read) for ever.
    if (!S_ISREG(st.st_mode)) {
        errno = NotAFile(st);
        return nullptr;
    }
    if (canWrite && IsReadOnly(st)) {
        errno = EACCES;
        return nullptr;
    }
    if (writeBehind_ && canWrite) {
        auto held = std::make_shared<HeldFile>();
        held->hostPath = host;
        held->exists = true;
        if (!hostlib::ReadWholeFile(host, held->bytes)) return nullptr;
        PlaceHeld(*held);
        held_[key] = held;
        file->held_ = held;
        return file;
    }
    file->fd_ = open(host.c_str(), canWrite ? O_RDWR : O_RDONLY);
    if (file->fd_ < 0) return nullptr;
    file->NoteHostFile();
    return file;
}

std::unique_ptr<DiskFile> DosDisk::Create(const std::string& dosPath) {
    WriteOutTail();
    std::string host, key;
    HostEntry entry;
    if (!Locate(dosPath, host, key, &entry)) return nullptr;
    std::unique_ptr<DiskFile> file(new DiskFile(*this, true, true));
    file->critical_ = IsCritical(key);
    file->key_ = key;
    std::shared_ptr<HeldFile> held = Held(key);
    struct stat st;
    if (!held && StatLocated(host, entry, st) && (!S_ISREG(st.st_mode) || IsReadOnly(st))) {
        errno = NotAFile(st);
        return nullptr;
    }
    if (writeBehind_) {
        file->held_ = Hold(key, host, true);
    } else {
        file->fd_ = open(host.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        if (file->fd_ < 0) return nullptr;
        file->NoteHostFile();
    }
    Counted();
    return file;
}

bool DosDisk::Remove(const std::string& dosPath) {
    WriteOutTail();
    std::string host, key;
    HostEntry entry;
    if (!Locate(dosPath, host, key, &entry)) return false;
    std::shared_ptr<HeldFile> held = Held(key);
    struct stat st;
    bool onHost = StatLocated(host, entry, st);
    if (held ? !held->exists : !onHost) {
        errno = ENOENT;
        return false;
    }
    if (!held && (!S_ISREG(st.st_mode) || IsReadOnly(st))) {
        errno = NotAFile(st);
        return false;
    }
    if (writeBehind_) {
        Hold(key, host, false);
    } else if (remove(host.c_str()) != 0) {
        return false;
    }
    Counted();
    return true;
}

bool DosDisk::Rename(const std::string& from, const std::string& to) {
    WriteOutTail();
    std::string fromHost, fromKey, toHost, toKey;
    if (!Locate(from, fromHost, fromKey) || !Locate(to, toHost, toKey)) return false;
    // DOS renames onto nothing: not a file, nor a folder or anything else.
    struct stat st;
    bool taken = Held(toKey) ? Held(toKey)->exists : lstat(toHost.c_str(), &st) == 0;
    if (fromKey.compare(0, 2, toKey, 0, 2) != 0 || taken || fromKey == toKey) {
        errno = EACCES;
        return false;
    }
    if (!IsFile(from)) {
        errno = ENOENT;
        return false;
    }
    if (writeBehind_) {
        std::vector<uint8_t> bytes;
        if (std::shared_ptr<HeldFile> held = Held(fromKey)) {
            bytes = held->bytes;
        } else if (!hostlib::ReadWholeFile(fromHost, bytes)) {
            return false;
        }
        Hold(fromKey, fromHost, false);
        Hold(toKey, toHost, true)->bytes = std::move(bytes);
    } else if (rename(fromHost.c_str(), toHost.c_str()) != 0) {
        return false;
    }
    Counted();
    return true;
}

bool DosDisk::Attributes(const std::string& dosPath, uint16_t& attributes) const {
    WriteOutTail();
    std::string host, key;
    HostEntry entry;
    if (!Locate(dosPath, host, key, &entry)) return false;
    if (std::shared_ptr<HeldFile> held = Held(key)) {
        if (!held->exists) {
            errno = ENOENT;
            return false;
        }
        attributes = 0;  // made by the program: never read-only
        return true;
    }
    struct stat st;
    if (!StatLocated(host, entry, st)) return false;
    attributes = S_ISDIR(st.st_mode) ? platform::kFolderEntry : (IsReadOnly(st) ? platform::kReadOnlyFile : 0);
    return true;
}

bool DosDisk::IsFile(const std::string& dosPath) const {
    WriteOutTail();
    std::string host, key;
    HostEntry entry;
    if (!Locate(dosPath, host, key, &entry)) return false;
    if (std::shared_ptr<HeldFile> held = Held(key)) return held->exists;
    struct stat st;
    return StatLocated(host, entry, st) && S_ISREG(st.st_mode);
}

uint64_t DosDisk::RoomFor(const HeldFile& file, uint64_t wanted) const {
    if (wanted <= file.bytes.size()) return wanted;
    dev_t device = 0;
    uint64_t freeBytes = 0;
    uint64_t block = 1;
    // Without a look at the file system there is nothing to count against.
    if (!FileSystemOf(file.hostPath, device, freeBytes, block)) return wanted;
    // What the host has free, less what the cache has taken there since.
    int64_t budget = static_cast<int64_t>(freeBytes) + static_cast<int64_t>(file.hostAllocated);
    for (const auto& [key, held] : held_) {
        (void)key;
        if (held.get() == &file || held->device != file.device) continue;
        int64_t taken = held->exists ? static_cast<int64_t>(RoundUp(held->bytes.size(), block)) : 0;
        budget -= taken - static_cast<int64_t>(held->hostAllocated);
    }
    uint64_t most = budget <= 0 ? 0 : static_cast<uint64_t>(budget) / block * block;
    return std::min(wanted, std::max<uint64_t>(most, file.bytes.size()));
}

void DosDisk::Flush(HeldFile& file) {
    HostFd out(open(file.hostPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
    if (out.fd < 0) return;
    for (size_t at = 0; at < file.bytes.size(); at += kCacheBlockSize) {
        size_t n = std::min(kCacheBlockSize, file.bytes.size() - at);
        // The room was taken at the write: only a host that counts otherwise refuses.
        if (!hostlib::WriteAll(out.fd, file.bytes.data() + at, n)) return;
        Counted();
    }
}

void DosDisk::Reset() {
    WriteOutTail();
    // Taken out first: a power cut between two blocks drops the cache.
    std::map<std::string, std::shared_ptr<HeldFile>> held;
    held.swap(held_);
    for (auto& [key, file] : held) {
        (void)key;
        if (!file->dirty || flushFails_) continue;
        file->dirty = false;
        if (!file->exists) {
            remove(file->hostPath.c_str());
            continue;
        }
        Flush(*file);
    }
    // A file still open stays held, as the disk now has it.
    for (auto& [key, file] : held) {
        if (file.use_count() == 1) continue;
        if (flushFails_) {
            file->exists = hostlib::ReadWholeFile(file->hostPath, file->bytes);
            if (!file->exists) file->bytes.clear();
            file->dirty = false;
        }
        PlaceHeld(*file);
        held_[key] = file;
    }
}

void DosDisk::Drop() {
    // What was written before the cut or the restart is on the disk.
    WriteOutTail();
    held_.clear();
}

void DosDisk::SetFlakyByte(const std::string& file, uint32_t offset) {
    Flaky flaky;
    flaky.file = hostlib::UpperAscii(file);
    flaky.offset = offset;
    flaky_ = flaky;
}

// The key is the canonical path ("C:\UTIL\FLASH.EXE"): a name is held
// against its last part, a path against the whole of it.
bool DosDisk::NameMatches(const std::string& file, const std::string& key) const {
    if (file.find('\\') != std::string::npos) {
        std::string canonical;
        return drives_.TrueName(file, canonical) && canonical == key;
    }
    size_t slash = key.find_last_of('\\');
    return key.substr(slash == std::string::npos ? 0 : slash + 1) == file;
}

bool DosDisk::IsFlaky(const std::string& key) const { return flaky_ && NameMatches(flaky_->file, key); }

bool DosDisk::IsCritical(const std::string& key) const { return critical_ && NameMatches(critical_->file, key); }

void DosDisk::SetCriticalError(const std::string& file, uint32_t offset, bool write) {
    Critical critical;
    critical.file = hostlib::UpperAscii(file);
    critical.offset = offset;
    critical.write = write;
    critical_ = critical;
}

bool DosDisk::RaiseCritical(const std::string& key, uint64_t start, size_t count, bool write) {
    if (!critical_ || critical_->raised || critical_->write != write) return false;
    if (critical_->offset < start || critical_->offset - start >= count) return false;
    critical_->raised = true;
    CriticalError error;
    error.path = key;
    error.write = write;
    error.drive = static_cast<uint8_t>(key.empty() ? 2 : key[0] - 'A');
    pendingCritical_ = error;
    return true;
}

bool DosDisk::TakeCriticalError(CriticalError& error) {
    if (!pendingCritical_) return false;
    error = *pendingCritical_;
    pendingCritical_.reset();
    return true;
}

void DosDisk::SpoilRead(uint64_t start, uint8_t* buffer, size_t count) {
    if (!flaky_ || flaky_->offset < start || flaky_->offset >= start + count) return;
    if (++flaky_->reads >= 2) buffer[flaky_->offset - start] ^= 0xFF;
}

bool DosDisk::Space(uint8_t drive, DiskSpace& space) const {
    WriteOutTail();
    char letter = 0;
    std::string folder;
    if (!DriveLetter(drive, letter) || !drives_.Folder(letter, folder)) return false;
    struct statvfs fs;
    uint64_t total = 0;
    uint64_t free = 0;
    if (statvfs(folder.c_str(), &fs) == 0) {
        total = static_cast<uint64_t>(fs.f_blocks) * fs.f_frsize;
        free = static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
    }
    if (freeKb_) free = static_cast<uint64_t>(*freeKb_) * 1024;
    space = platform::DiskSpaceOf(free, total);
    return true;
}

DosDisk::~DosDisk() { CloseStreamsLeftOpen(); }

void DosDisk::CloseStreamsLeftOpen() {
    std::function<void()> counted = std::move(counted_);
    counted_ = nullptr;
    // Each close deletes its file, which leaves streams_.
    const std::vector<DiskFile*> left(streams_.begin(), streams_.end());
    for (DiskFile* file : left) fclose(file->stream_);
    counted_ = std::move(counted);
}

// ---- the stdio stream ------------------------------------------------------------

namespace {

ssize_t StreamRead(void* cookie, char* buffer, size_t size) {
    return static_cast<DiskFile*>(cookie)->ReadAnswered(buffer, size);
}

ssize_t StreamWrite(void* cookie, const char* buffer, size_t size) {
    long n = static_cast<DiskFile*>(cookie)->WriteAnswered(buffer, size);
    return n < 0 ? 0 : n;  // 0 is the stream's write error
}

int StreamSeek(void* cookie, off64_t* offset, int whence) {
    uint64_t position = 0;
    if (!static_cast<DiskFile*>(cookie)->Seek(*offset, whence, position)) return -1;
    *offset = static_cast<off64_t>(position);
    return 0;
}

int StreamClose(void* cookie) {
    DiskFile* file = static_cast<DiskFile*>(cookie);
    bool ok = file->Close();
    delete file;
    return ok ? 0 : -1;
}

}  // namespace

FILE* OpenStdioStream(std::unique_ptr<DiskFile> file, const char* mode) {
    cookie_io_functions_t functions = {StreamRead, StreamWrite, StreamSeek, StreamClose};
    FILE* stream = fopencookie(file.get(), mode, functions);
    if (stream == nullptr) return nullptr;
    // Reads may be buffered: only what changes the disk is counted. A read
    // stream's buffer holds a whole block of the program's, so that one
    // block read is one host read or two, not eight.
    if (strpbrk(mode, "wa+") != nullptr) {
        setvbuf(stream, nullptr, _IONBF, 0);
    } else {
        file->readBuffer_.resize(kReadBufferSize);
        setvbuf(stream, file->readBuffer_.data(), _IOFBF, kReadBufferSize);
    }
    file->stream_ = stream;
    file->disk_.streams_.insert(file.get());
    file.release();
    return stream;
}

}  // namespace vboard
