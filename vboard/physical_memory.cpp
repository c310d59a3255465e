// Physical address decoding of the virtual board.
#include "vboard/physical_memory.h"

#include <stdint.h>
#include <string.h>
#include <sys/mman.h>

#include <mutex>
#include <new>
#include <utility>

#include "vboard/kept_storage.h"

namespace vboard {
namespace {

// The RAM and ROM buffers of the last memory destroyed, kept for the next.
struct SpareBuffers {
    // An empty conventional buffer is the sign that no spare is held, so both buffers must be
    // taken and left together.
    ZeroedRam conventional;
    std::vector<uint8_t> rom;
};
using Spare = KeptStorage<SpareBuffers>;

}  // namespace

PhysicalMemory::PhysicalMemory(uint32_t ramMegabytes, std::optional<uint32_t> ecamBase, PciBus& pci)
    : ramTop_(ramMegabytes << 20), ecamBase_(ecamBase), pci_(pci) {
    {
        Spare& spare = Spare::Get();
        std::lock_guard<std::mutex> hold(spare.lock);
        // Swapping under the lock hands the spare to one memory only; another built at the same
        // time gets empty buffers and allocates. The filling below runs after the lock is
        // released.
        conventional_.swap(spare.kept.conventional);
        rom_.swap(spare.kept.rom);
    }
    // A taken-over buffer still holds the last board's bytes, so both must be refilled before use.
    conventional_.Zero(kConventionalEnd);
    rom_.assign(kFirmwareEnd - kUpperMemoryStart, 0xFF);
    // RamTop() therefore never reports less than 1 MB, even for 0 megabytes.
    if (ramTop_ < kHighRamStart) ramTop_ = kHighRamStart;
    if (ecamBase_) {
        // The sum needs 64 bits: F0000000h + 10000000h would wrap to 0. The end is then cut to
        // FFFE0000h, so the window never covers the firmware alias.
        uint64_t end = static_cast<uint64_t>(*ecamBase_) + kEcamWindowSize;
        ecamEnd_ = end > kFirmwareAlias ? kFirmwareAlias : static_cast<uint32_t>(end);
    }
}

PhysicalMemory::~PhysicalMemory() {
    Spare& spare = Spare::Get();
    std::lock_guard<std::mutex> hold(spare.lock);
    // One spare set is held at most; if one is already there, this memory's buffers are freed by
    // their own destructors.
    if (spare.kept.conventional.empty()) {
        spare.kept.conventional.swap(conventional_);
        spare.kept.rom.swap(rom_);
    }
}

ZeroedRam::~ZeroedRam() {
    if (bytes_ != nullptr) munmap(bytes_, size_);
}

void ZeroedRam::Zero(size_t size) {
    // On a private anonymous mapping MADV_DONTNEED drops the pages, and the next access finds
    // zeroes at the same address. Another size or a failing madvise falls through to a new
    // mapping.
    if (bytes_ != nullptr && size == size_ && madvise(bytes_, size_, MADV_DONTNEED) == 0) return;
    if (bytes_ != nullptr) munmap(bytes_, size_);
    // Cleared before mmap so that a throw leaves an empty object, whose destructor does not unmap
    // the old range again.
    bytes_ = nullptr;
    size_ = 0;
    void* pages = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    bytes_ = static_cast<uint8_t*>(pages);
    size_ = size;
}

void ZeroedRam::swap(ZeroedRam& other) {
    std::swap(bytes_, other.bytes_);
    std::swap(size_, other.size_);
}

const PhysicalMemory::Window* PhysicalMemory::WindowAt(uint32_t address) const {
    if (address < kScratchStart || address >= kScratchEnd) return nullptr;
    for (const Window& w : windows_) {
        // Subtracting instead of adding physical and size avoids overflow. A window of size 0
        // matches no address.
        if (address >= w.physical && address - w.physical < w.size) return &w;
    }
    return nullptr;
}

const PhysicalMemory::Page* PhysicalMemory::PageAt(uint32_t address) const {
    auto it = highPages_.find(address >> 12);
    return it == highPages_.end() ? nullptr : it->second.get();
}

PhysicalMemory::Page& PhysicalMemory::WrittenPage(uint32_t address) {
    std::unique_ptr<Page>& page = highPages_[address >> 12];
    if (!page) {
        page = std::make_unique<Page>();
        page->fill(0x00);
    }
    return *page;
}

bool PhysicalMemory::InEcam(uint32_t address) const { return ecamBase_ && address >= *ecamBase_ && address < ecamEnd_; }

uint8_t PhysicalMemory::Read8(uint32_t address) const {
    // Windows come first because they hide the conventional RAM beneath them. Write8 tests the
    // regions in the same order; a change to one must be made in the other, or reads and writes
    // would reach different storage.
    if (const Window* w = WindowAt(address)) return w->host[address - w->physical];
    if (address < kConventionalEnd) return conventional_[address];
    if (address >= kUpperMemoryStart && address < kFirmwareEnd) return rom_[address - kUpperMemoryStart];
    if (address >= kHighRamStart && address < ramTop_) {
        const Page* page = PageAt(address);
        return page == nullptr ? 0x00 : (*page)[address & 0xFFF];
    }
    if (InEcam(address)) {
        // Offset bits 20-27 are the bus, 15-19 the device, 12-14 the function and 0-11 the
        // register: offset 10B004h is bus 1, device 1, function 3, register 004h.
        uint32_t offset = address - *ecamBase_;
        return pci_.ReadByte(static_cast<uint8_t>(offset >> 20), (offset >> 15) & 0x1F, (offset >> 12) & 0x07,
                             offset & 0xFFF);
    }
    // The firmware region starts 20000h into rom_, so FFFFFFF0h reads rom_[3FFF0h], the same byte
    // as FFFF0h.
    if (address >= kFirmwareAlias) return rom_[address - kFirmwareAlias + (kFirmwareStart - kUpperMemoryStart)];
    return 0xFF;
}

void PhysicalMemory::Write8(uint32_t address, uint8_t value, Writer writer) {
    if (const Window* w = WindowAt(address)) {
        w->host[address - w->physical] = value;
    } else if (address < kConventionalEnd) {
        conventional_[address] = value;
    } else if (address >= kUpperMemoryStart && address < kFirmwareEnd) {
        // A system write ends here without effect; it does not go on to a later branch.
        if (writer == Writer::kBoard) rom_[address - kUpperMemoryStart] = value;
    } else if (address >= kHighRamStart && address < ramTop_) {
        WrittenPage(address)[address & 0xFFF] = value;
    } else if (InEcam(address)) {
        uint32_t offset = address - *ecamBase_;
        pci_.WriteByte(static_cast<uint8_t>(offset >> 20), (offset >> 15) & 0x1F, (offset >> 12) & 0x07, offset & 0xFFF,
                       value);
    } else if (address >= kFirmwareAlias) {
        if (writer == Writer::kBoard) rom_[address - kFirmwareAlias + (kFirmwareStart - kUpperMemoryStart)] = value;
    }
}

// Going byte by byte lets a value straddle two regions. The width must be at most 4, since the
// shifts work on 32 bits.
uint32_t PhysicalMemory::Read(uint32_t address, int width) const {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= static_cast<uint32_t>(Read8(address + static_cast<uint32_t>(i))) << (8 * i);
    return value;
}

void PhysicalMemory::Write(uint32_t address, int width, uint32_t value, Writer writer) {
    for (int i = 0; i < width; ++i)
        Write8(address + static_cast<uint32_t>(i), static_cast<uint8_t>(value >> (8 * i)), writer);
}

void PhysicalMemory::ReadBlock(uint32_t address, uint8_t* out, uint32_t count) const {
    // Straight copies of the parts in the upper memory area and the firmware
    // region, in conventional RAM below the windows or in a page of RAM above
    // 1 MB; anything else byte by byte.
    while (count > 0) {
        // Stays 1 for the byte-by-byte branch; each branch must take at least one byte or the loop
        // would not end.
        uint32_t n = 1;
        if (address >= kUpperMemoryStart && address < kFirmwareEnd) {
            n = count < kFirmwareEnd - address ? count : kFirmwareEnd - address;
            memcpy(out, &rom_[address - kUpperMemoryStart], n);
        } else if (address < kScratchStart) {
            // Stops at 80000h, because from there on a window may cover the RAM.
            n = count < kScratchStart - address ? count : kScratchStart - address;
            memcpy(out, &conventional_[address], n);
        } else if (address >= kHighRamStart && address < ramTop_) {
            // to the end of the page (RAM ends on a page boundary)
            uint32_t inPage = address & 0xFFF;
            // With 32 bytes left at 100FF0h, this pass takes 16 and the next goes on at 101000h.
            n = count < 4096 - inPage ? count : 4096 - inPage;
            const Page* page = PageAt(address);
            if (page == nullptr) {
                memset(out, 0x00, n);
            } else {
                memcpy(out, page->data() + inPage, n);
            }
        } else {
            *out = Read8(address);
        }
        address += n;
        out += n;
        count -= n;
    }
}

void PhysicalMemory::WriteBlock(uint32_t address, const uint8_t* bytes, uint32_t count, Writer writer) {
    // Straight copies of the parts in conventional RAM below the windows, in
    // a page of RAM above 1 MB and, for the board's own writes, in the upper
    // memory area and the firmware region; anything else byte by byte.
    while (count > 0) {
        uint32_t n = 1;
        // System writes to ROM miss this branch and reach Write8, which drops them one by one.
        if (writer == Writer::kBoard && address >= kUpperMemoryStart && address < kFirmwareEnd) {
            n = count < kFirmwareEnd - address ? count : kFirmwareEnd - address;
            memcpy(&rom_[address - kUpperMemoryStart], bytes, n);
        } else if (address < kScratchStart) {
            n = count < kScratchStart - address ? count : kScratchStart - address;
            memcpy(&conventional_[address], bytes, n);
        } else if (address >= kHighRamStart && address < ramTop_) {
            // to the end of the page
            uint32_t inPage = address & 0xFFF;
            n = count < 4096 - inPage ? count : 4096 - inPage;
            memcpy(WrittenPage(address).data() + inPage, bytes, n);
        } else {
            Write8(address, *bytes, writer);
        }
        address += n;
        bytes += n;
        count -= n;
    }
}

bool PhysicalMemory::IsBacked(uint32_t address, uint32_t count) const {
    // The 64-bit counter keeps a range that runs past FFFFFFFFh from wrapping to 0. An empty range
    // counts as backed; A0000h-BFFFFh, the configuration window and the firmware alias do not.
    for (uint64_t a = address; a < static_cast<uint64_t>(address) + count; ++a) {
        bool backed =
            a < kConventionalEnd || (a >= kUpperMemoryStart && a < kFirmwareEnd) || (a >= kHighRamStart && a < ramTop_);
        if (!backed) return false;
    }
    return true;
}

uint32_t PhysicalMemory::MapWindow(void* host, uint32_t size) {
    uint8_t* p = static_cast<uint8_t*>(host);
    uintptr_t start = reinterpret_cast<uintptr_t>(p);
    for (const Window& w : windows_) {
        uintptr_t base = reinterpret_cast<uintptr_t>(w.host);
        // Host memory 10h bytes into a window at 80000h gets 80010h, so overlapping structures see
        // the same bytes at the same address.
        if (start >= base && start + size <= base + w.size) return w.physical + static_cast<uint32_t>(start - base);
    }
    // an empty window still takes an address of its own
    uint32_t span = size == 0 ? 1 : size;
    // Comparing with the room left avoids an overflowing sum. 0 can stand for failure because
    // windows start at 80000h.
    if (span > kScratchEnd - nextWindow_) return 0;
    windows_.push_back(Window{nextWindow_, size, p});
    uint32_t physical = nextWindow_;
    // Rounds up to the next multiple of 16: after 5 bytes at 80000h the next window starts at
    // 80010h.
    nextWindow_ = (nextWindow_ + span + 15) & ~15u;
    if (nextWindow_ > kScratchEnd) nextWindow_ = kScratchEnd;
    return physical;
}

void PhysicalMemory::DropWindows() {
    // Addresses handed out before now reach conventional RAM again, and the next window reuses
    // them from 80000h.
    windows_.clear();
    nextWindow_ = kScratchStart;
}

}  // namespace vboard
