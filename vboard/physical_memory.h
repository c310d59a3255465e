// The board's physical address space: RAM, the upper memory area, the
// firmware region, the PCI configuration window and windows onto the host
// program's memory.
#ifndef TOVRIN_VBOARD_PHYSICAL_MEMORY_H
#define TOVRIN_VBOARD_PHYSICAL_MEMORY_H

#include <stdint.h>

#include <array>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "vboard/memory_map.h"
#include "vboard/pci_bus.h"

namespace vboard {

// RAM that reads 00h until written: fresh anonymous pages, which are
// given back rather than written over when the storage is taken over.
class ZeroedRam {
public:
    ZeroedRam() = default;
    ~ZeroedRam();
    ZeroedRam(const ZeroedRam&) = delete;
    ZeroedRam& operator=(const ZeroedRam&) = delete;
    // `size` bytes that read 00h.
    void Zero(size_t size);
    void swap(ZeroedRam& other);
    bool empty() const { return size_ == 0; }
    uint8_t* data() { return bytes_; }
    uint8_t& operator[](size_t i) { return bytes_[i]; }
    const uint8_t& operator[](size_t i) const { return bytes_[i]; }

private:
    uint8_t* bytes_ = nullptr;
    size_t size_ = 0;
};

// Decodes 32-bit physical addresses; no A20 or segment rules here (the board
// applies those before it gets here). Unmapped space reads FFh and drops
// writes. RAM above 1 MB is stored in 4 KB pages made at the first write.
class PhysicalMemory {
public:
    // RAM reads 00h, the upper memory area and the firmware region FFh. The
    // storage of the last memory destroyed is taken over (and filled anew)
    // rather than allocated: a test or a fuzzer builds a board for each run,
    // and a fresh megabyte each time costs more than the run.
    PhysicalMemory(uint32_t ramMegabytes, std::optional<uint32_t> ecamBase, PciBus& pci);
    ~PhysicalMemory();
    PhysicalMemory(const PhysicalMemory&) = delete;
    PhysicalMemory& operator=(const PhysicalMemory&) = delete;

    // Who writes: the system cannot write the upper memory area or the
    // firmware region (they are ROM); the board's own layout and tests can.
    enum class Writer { kSystem, kBoard };

    uint8_t Read8(uint32_t address) const;
    void Write8(uint32_t address, uint8_t value, Writer writer);
    uint32_t Read(uint32_t address, int width) const;  // little-endian
    void Write(uint32_t address, int width, uint32_t value, Writer writer);
    void ReadBlock(uint32_t address, uint8_t* out, uint32_t count) const;
    void WriteBlock(uint32_t address, const uint8_t* bytes, uint32_t count, Writer writer);

    // True when every byte of the range is RAM, upper memory area or firmware region.
    bool IsBacked(uint32_t address, uint32_t count) const;
    uint32_t RamTop() const { return ramTop_; }
    // The kConventionalEnd bytes of RAM at 0, for a processor emulator that
    // maps them directly (windows are not seen through this pointer).
    uint8_t* ConventionalRam() { return conventional_.data(); }

    // Maps `size` bytes of host storage into the scratch area, 16-byte
    // aligned; a range inside an already mapped window gets the address
    // inside that window (as segment x 16 + offset would). Returns 0 when
    // the scratch area is full.
    uint32_t MapWindow(void* host, uint32_t size);
    void DropWindows();
    size_t WindowCount() const { return windows_.size(); }

private:
    struct Window {
        uint32_t physical;
        uint32_t size;
        uint8_t* host;
    };
    using Page = std::array<uint8_t, 4096>;

    const Window* WindowAt(uint32_t address) const;
    bool InEcam(uint32_t address) const;
    // The page of RAM above 1 MB that holds `address`: none until written
    // (it reads 00h), made filled with 00h at the first write.
    const Page* PageAt(uint32_t address) const;
    Page& WrittenPage(uint32_t address);

    uint32_t ramTop_;
    std::optional<uint32_t> ecamBase_;
    uint32_t ecamEnd_ = 0;
    PciBus& pci_;
    ZeroedRam conventional_;
    std::vector<uint8_t> rom_;  // C0000h-FFFFFh: the upper memory area, then the firmware region
    std::unordered_map<uint32_t, std::unique_ptr<Page>> highPages_;
    std::vector<Window> windows_;
    uint32_t nextWindow_ = kScratchStart;
};

}  // namespace vboard

#endif
