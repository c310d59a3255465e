// The virtual board: memory rules, ports, processor, firmware calls and DOS
// services of one PC, as the platform door sees them.
#include "vboard/board.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

#include "hostlib/text_forms.h"  // Hex, UpperAscii
#include "vboard/byte_order.h"
#include "vboard/dos_drives.h"
#include "vboard/firmware_layout.h"
#include "vboard/kept_storage.h"
#include "vboard/physical_memory.h"

namespace vboard {

namespace {

constexpr uint16_t kSystemControlPortA = 0x92;  // bit 0 fast reset, bit 1 A20
constexpr uint16_t kPortB = 0x61;               // bit 4 toggles with memory refresh
constexpr uint16_t kDisplayStatus = 0x3DA;
constexpr uint16_t kPciAddressPort = 0xCF8;
constexpr uint16_t kPciDataPort = 0xCFC;
constexpr uint32_t kNbConfigMsr = 0xC001001F;
constexpr uint64_t kExtendedConfigBit = 1ull << 46;  // CF8h bits 27-24 become register bits 11-8
constexpr uint32_t kA20Bit = 0x100000;
constexpr size_t kKeyboardBufferSize = 16;
constexpr size_t kMaxTrace = 1u << 20;        // entries kept of the port trace
constexpr size_t kFirstTraceRoom = 1u << 15;  // entries it has room for at its first

using hostlib::Hex;

// The port trace's storage of the last board destroyed, kept for the next
// (as the memory keeps its RAM): each board fills it with the utility's PCI
// walk.
using SpareTrace = KeptStorage<std::vector<PortAccess>>;

}  // namespace

struct Board::State {
    explicit State(Profile p)
        : profile(std::move(p)),
          pci(profile.pci.functions),
          memory(profile.ramMegabytes.value_or(1), profile.pci.ecamBase, pci) {}

    Profile profile;
    PciBus pci;
    PhysicalMemory memory;
    NvramStore nvram;
    std::unique_ptr<SmiVariableHandler> smi;  // null: nothing answers
    uint16_t smiPort = 0xB2;

    bool a20 = false;
    bool flat = false;
    enum class Undone { kNo, kByService, kByTimer } limitsReset = Undone::kNo;  // what undid the flat switch
    bool interruptsEnabled = true;                                              // the door's flag (native runs)
    bool processorTicks = false;   // the emulated processor takes the timer ticks
    bool criticalHandler = false;  // the door's INT 24h handler is in place
    std::vector<CriticalErrorSeen> criticalErrors;
    std::string stdoutRedirect;
    uint32_t stdoutCommits = 0;
    uint8_t portB = 0;
    bool refresh = false;
    uint32_t pciAddress = 0;
    std::map<uint32_t, uint64_t> msrs;
    std::map<uint32_t, RegisterSet> cpuid;
    std::vector<uint16_t> keyboard;
    bool resetJumped = false;
    bool resetFlagAtJump = false;

    std::vector<MsrAccess> msrLog;
    std::vector<SmiExchange> smiLog;
    std::vector<PortAccess> portTrace;
    ConsoleScreen console;

    DosDrives drives;
    DosDisk disk{drives};
    uint64_t operations = 0;
    uint64_t powerCut = 0;                  // 0: the power stays on
    std::atomic<bool> cutRequested{false};  // lock-free: set from a signal handler
    std::string comspec;
    int stdinFd = 0;
    int stdoutFd = 1;

    FaultHandler onFault;
    ResetHandler onReset;
    PowerCutHandler onPowerCut;
    ExitHandler onExit;
};

Board::Board() : Board(DefaultProfile()) {}

Board::Board(Profile given) {
    std::string error;
    if (!CheckProfile(given, error)) throw std::invalid_argument(error);
    s_ = std::make_unique<State>(std::move(given));
    const Profile& profile = s_->profile;
    LayOutFirmware(profile, s_->memory);

    if (profile.smi) {
        if (profile.smi->port)
            s_->smiPort = *profile.smi->port;
        else if (profile.acpi)
            s_->smiPort = profile.acpi->smiCommandPort;
        if (profile.smi->handler)
            s_->smi = std::make_unique<SmiVariableHandler>(s_->memory, s_->nvram, profile.smi->statuses);
    } else if (profile.acpi) {
        s_->smiPort = profile.acpi->smiCommandPort;
    }

    s_->msrs[kNbConfigMsr] = 0;
    // An AMD processor: vendor, family 17h signature, extended leaves.
    s_->cpuid[0x00000000] = RegisterSet{0x0000000D, 0x68747541, 0x444D4163, 0x69746E65};  // "AuthenticAMD"
    s_->cpuid[0x00000001] = RegisterSet{0x00800F82, 0x00100800, 0x7ED8320B, 0x178BFBFF};
    s_->cpuid[0x80000000] = RegisterSet{0x8000001F, 0x68747541, 0x444D4163, 0x69746E65};
    s_->cpuid[0x80000001] = RegisterSet{0x00800F82, 0x20000000, 0x35C233FF, 0x2FD3FBFF};

    s_->onFault = [](const std::string& diagnostic) { throw MachineFault(diagnostic); };
    s_->onReset = [] { throw WarmBootReached(); };
    s_->onPowerCut = [](uint64_t n) { throw PowerCutReached(n); };
    s_->onExit = [](int code) { throw ProgramEnded(code); };
    s_->disk.SetWriteBehind(profile.disk.cache == DiskCache::kWriteBehind);
    s_->disk.SetFlushFails(profile.disk.flushFails);
    if (profile.disk.flaky) s_->disk.SetFlakyByte(profile.disk.flaky->file, profile.disk.flaky->offset);
    s_->disk.SetFreeKb(profile.disk.freeKb);
    if (const auto& e = profile.disk.criticalError) s_->disk.SetCriticalError(e->file, e->offset, e->write);
    s_->disk.SetCriticalAnswer([this](const CriticalError& e) { return AnswerCriticalError(e); });
    s_->disk.SetOperationCounter([this] { CountOperation(); });
}

Board::~Board() {
    SpareTrace& spare = SpareTrace::Get();
    std::lock_guard<std::mutex> hold(spare.lock);
    if (spare.kept.capacity() < s_->portTrace.capacity()) {
        s_->portTrace.clear();
        spare.kept.swap(s_->portTrace);
    }
}

void Board::SetFaultHandler(FaultHandler handler) { s_->onFault = std::move(handler); }
void Board::SetResetHandler(ResetHandler handler) { s_->onReset = std::move(handler); }

void Board::SetPowerCut(uint64_t afterOperation) { s_->powerCut = afterOperation; }
void Board::SetPowerCutHandler(PowerCutHandler handler) { s_->onPowerCut = std::move(handler); }
void Board::SetExitHandler(ExitHandler handler) { s_->onExit = std::move(handler); }
uint64_t Board::OperationCount() const { return s_->operations; }

void Board::RequestPowerCut() { s_->cutRequested.store(true); }

void Board::CountOperation() {
    ++s_->operations;
    if (s_->cutRequested.load() || (s_->powerCut != 0 && s_->operations == s_->powerCut)) CutPower();
}

void Board::CutIfRequested() {
    if (s_->cutRequested.load()) CutPower();
}

void Board::CutPower() {
    s_->disk.Drop();
    s_->onPowerCut(s_->operations);
    abort();  // a power-cut handler that returned
}

void Board::ServiceCalled() {
    if (s_->profile.bios.segmentLimits != SegmentLimits::kReset || !s_->flat) return;
    s_->flat = false;
    s_->limitsReset = State::Undone::kByService;
}

void Board::TimerTick() {
    if (!s_->profile.bios.timerResetsLimits || !s_->flat) return;
    s_->flat = false;
    s_->limitsReset = State::Undone::kByTimer;
}

void Board::TickBeforeFlatAccess() {
    if (s_->interruptsEnabled && !s_->processorTicks) TimerTick();
}

void Board::TakeTicksFromProcessor() { s_->processorTicks = true; }

bool Board::InterruptsEnabled() const { return s_->interruptsEnabled; }

void Board::CheckPrivileged(const char* instruction) {
    if (s_->profile.cpu.v86)
        Fault(std::string(instruction) + " in virtual-8086 mode: the memory manager stops the program (#GP)");
}

void Board::Fault(const std::string& diagnostic) {
    s_->disk.WriteOutTail();
    s_->onFault(diagnostic);
    abort();  // a fault handler that returned
}

// ---- ports -----------------------------------------------------------------

uint8_t Board::PortByteIn(uint16_t port) {
    switch (port) {
    case kSystemControlPortA:
        return s_->a20 ? 0x02 : 0x00;
    case kPortB:
        s_->refresh = !s_->refresh;
        return static_cast<uint8_t>((s_->portB & 0x0F) | (s_->refresh ? 0x10 : 0x00));
    case kDisplayStatus:
        return s_->profile.displayStatus.value_or(0xFF);
    default:
        return 0xFF;
    }
}

void Board::PortByteOut(uint16_t port, uint8_t value) {
    switch (port) {
    case kSystemControlPortA:
        if (value & 0x01) Fault("fast reset: port 92h written with bit 0 set (" + Hex(value, 2) + ")");
        s_->a20 = (value & 0x02) != 0;
        return;
    case kPortB:
        s_->portB = value & 0x0F;
        return;
    default:
        if (s_->profile.smi && port == s_->smiPort) {
            SmiExchange exchange;
            exchange.regs = SmiRegisters{0, 0, value, port};
            exchange.reason = "a port write without the SMI registers";
            s_->smiLog.push_back(exchange);
        }
        return;
    }
}

// The configuration byte that data port lane `lane` reaches; false when CF8h
// does not enable a configuration cycle.
bool Board::PciTarget(uint32_t lane, uint8_t& bus, uint8_t& device, uint8_t& function, uint16_t& reg) const {
    uint32_t a = s_->pciAddress;
    if ((a & 0x80000000u) == 0) return false;
    bus = static_cast<uint8_t>(a >> 16);
    device = (a >> 11) & 0x1F;
    function = (a >> 8) & 0x07;
    reg = static_cast<uint16_t>(a & 0xFC);
    // Register bits 11-8 in CF8h bits 27-24 count only once the northbridge
    // has been told to honour them; otherwise the bits are ignored.
    if (Msr(kNbConfigMsr) & kExtendedConfigBit) reg = static_cast<uint16_t>(reg | (((a >> 24) & 0x0F) << 8));
    reg = static_cast<uint16_t>(reg + lane);
    return true;
}

uint32_t Board::PortIn(uint16_t port, int width) {
    CutIfRequested();
    uint32_t value = 0;
    if (port == kPciAddressPort && width == 4) {
        value = s_->pciAddress;
    } else if (port >= kPciDataPort && port <= kPciDataPort + 3) {
        for (int i = 0; i < width; ++i) {
            uint32_t lane = static_cast<uint32_t>(port - kPciDataPort + i);
            uint8_t bus, device, function, b = 0xFF;
            uint16_t reg;
            if (lane < 4 && PciTarget(lane, bus, device, function, reg))
                b = s_->pci.ReadByte(bus, device, function, reg);
            value |= static_cast<uint32_t>(b) << (8 * i);
        }
    } else {
        for (int i = 0; i < width; ++i)
            value |= static_cast<uint32_t>(PortByteIn(static_cast<uint16_t>(port + i))) << (8 * i);
    }
    Trace(PortAccess{false, port, static_cast<uint8_t>(width), value});
    return value;
}

void Board::PortOut(uint16_t port, int width, uint32_t value) {
    CutIfRequested();
    Trace(PortAccess{true, port, static_cast<uint8_t>(width), value});
    if (port == kPciAddressPort && width == 4) {
        s_->pciAddress = value;
    } else if (port >= kPciDataPort && port <= kPciDataPort + 3) {
        for (int i = 0; i < width; ++i) {
            uint32_t lane = static_cast<uint32_t>(port - kPciDataPort + i);
            uint8_t bus, device, function;
            uint16_t reg;
            if (lane < 4 && PciTarget(lane, bus, device, function, reg))
                s_->pci.WriteByte(bus, device, function, reg, static_cast<uint8_t>(value >> (8 * i)));
        }
    } else {
        for (int i = 0; i < width; ++i)
            PortByteOut(static_cast<uint16_t>(port + i), static_cast<uint8_t>(value >> (8 * i)));
    }
}

void Board::Trace(const PortAccess& access) {
    // Room at once for the utility's PCI walk (two accesses per function):
    // the trace is not copied as it grows.
    if (s_->portTrace.capacity() == 0) {
        {
            SpareTrace& spare = SpareTrace::Get();
            std::lock_guard<std::mutex> hold(spare.lock);
            s_->portTrace.swap(spare.kept);
        }
        if (s_->portTrace.capacity() < kFirstTraceRoom) s_->portTrace.reserve(kFirstTraceRoom);
    }
    if (s_->portTrace.size() < kMaxTrace) s_->portTrace.push_back(access);
}

// ---- flat real mode ----------------------------------------------------------

uint32_t Board::GateA20(uint32_t address) const { return s_->a20 ? address : address & ~kA20Bit; }

void Board::LoadFlatDescriptors(const uint8_t* gdtrOperand) {
    CheckPrivileged("LGDT");
    uint16_t limit = Le16(gdtrOperand, 0);
    uint32_t base = Le32(gdtrOperand, 2);
    if (limit < 0x17) Fault("LGDT: the limit " + Hex(limit, 4) + " does not cover selector 10h");

    // The processor reads the descriptor through the linear (= physical)
    // address in GDTR, never through the program's own pointer.
    uint8_t d[8];
    for (uint32_t i = 0; i < 8; ++i) d[i] = s_->memory.Read8(GateA20(base + 0x10 + i));
    uint32_t segLimit = d[0] | (d[1] << 8) | ((d[6] & 0x0F) << 16);
    uint32_t segBase = d[2] | (d[3] << 8) | (d[4] << 16) | (static_cast<uint32_t>(d[7]) << 24);
    uint8_t access = d[5];
    bool granular = (d[6] & 0x80) != 0;
    // The fault's text is made only for a descriptor that faults: every
    // burst of flat reads loads one.
    auto fault = [&](const std::string& why) {
        char bytes[40];
        snprintf(bytes, sizeof bytes, "%02X %02X %02X %02X %02X %02X %02X %02X", d[0], d[1], d[2], d[3], d[4], d[5],
                 d[6], d[7]);
        Fault("loading FS with selector 10h (GDT at " + Hex(base, 8) + ", descriptor " + bytes + "): " + why);
    };
    if ((access & 0x80) == 0) fault("the descriptor is not present");
    if ((access & 0x10) == 0) fault("a system descriptor, not a data segment");
    if (access & 0x08) fault("a code segment, not a data segment");
    if (access & 0x04) fault("an expand-down segment");
    if ((access & 0x02) == 0) fault("the segment is not writable");
    if (segBase != 0) fault("the segment base is " + Hex(segBase, 8) + ", not 0");
    if (!granular) fault("byte granularity: the limit does not reach 4 GB");
    if (segLimit != 0xFFFFF) fault("the limit is " + Hex(segLimit, 5) + " pages, not FFFFFh");
    s_->flat = true;
    s_->memory.DropWindows();
}

void Board::CheckFlat(uint32_t address, int width, const char* what) {
    if (!s_->flat) {
        const char* why = " before the switch to flat real mode (FS limit 64 KB)";
        if (s_->limitsReset == State::Undone::kByService)
            why = " after a BIOS or DOS call set the FS limit back to 64 KB, before a new switch";
        if (s_->limitsReset == State::Undone::kByTimer)
            why =
                " after a timer tick taken with interrupts enabled set the FS limit back to 64 KB, before a new "
                "switch";
        Fault(std::string("a flat ") + what + " at " + Hex(address, 8) + why);
    }
    if (static_cast<uint64_t>(address) + static_cast<uint64_t>(width) - 1 > 0xFFFFFFFFull)
        Fault(std::string("a flat ") + what + " at " + Hex(address, 8) + " runs past 4 GB");
}

uint32_t Board::FlatRead(uint32_t address, int width) {
    CutIfRequested();
    TickBeforeFlatAccess();
    CheckFlat(address, width, "read");
    uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= static_cast<uint32_t>(s_->memory.Read8(GateA20(address + static_cast<uint32_t>(i)))) << (8 * i);
    return value;
}

void Board::FlatReadBlock(uint32_t address, uint8_t* out, uint32_t count) {
    if (count == 0) return;
    // One-byte reads never run past 4 GB; only the first can meet the FS limit.
    TickBeforeFlatAccess();
    CheckFlat(address, 1, "read");
    // Inside one 1 MB-aligned megabyte the A20 gate maps addresses in a row.
    while (count > 0) {
        uint32_t piece = kA20Bit - (address & (kA20Bit - 1));
        if (piece > count) piece = count;
        s_->memory.ReadBlock(GateA20(address), out, piece);
        address += piece;
        out += piece;
        count -= piece;
    }
}

void Board::FlatWrite(uint32_t address, int width, uint32_t value) {
    CutIfRequested();
    TickBeforeFlatAccess();
    CheckFlat(address, width, "write");
    for (int i = 0; i < width; ++i)
        s_->memory.Write8(GateA20(address + static_cast<uint32_t>(i)), static_cast<uint8_t>(value >> (8 * i)),
                          PhysicalMemory::Writer::kSystem);
}

void Board::WriteRealModeWord(uint16_t segment, uint16_t offset, uint16_t value) {
    if (offset == 0xFFFF) Fault("a word write at offset FFFFh runs past the 64 KB segment limit");
    uint32_t linear = static_cast<uint32_t>(segment) * 16 + offset;
    s_->memory.Write8(GateA20(linear), static_cast<uint8_t>(value), PhysicalMemory::Writer::kSystem);
    s_->memory.Write8(GateA20(linear + 1), static_cast<uint8_t>(value >> 8), PhysicalMemory::Writer::kSystem);
}

uint16_t Board::MaskInterrupts() {
    uint16_t flags = s_->interruptsEnabled ? 0x0202 : 0x0002;
    s_->interruptsEnabled = false;
    return flags;
}

void Board::RestoreInterrupts(uint16_t flags) { s_->interruptsEnabled = (flags & 0x0200) != 0; }

// ---- processor ---------------------------------------------------------------

void Board::ReadMsr(RegisterSet& regs, uint32_t esi, uint32_t edi) {
    CheckPrivileged("RDMSR");
    auto it = s_->msrs.find(regs.ecx);
    if (it == s_->msrs.end()) Fault("RDMSR of " + Hex(regs.ecx, 8) + ", an MSR this processor lacks (#GP)");
    regs.eax = static_cast<uint32_t>(it->second);
    regs.edx = static_cast<uint32_t>(it->second >> 32);
    s_->msrLog.push_back(MsrAccess{false, regs.ecx, it->second, esi, edi});
}

void Board::WriteMsr(const RegisterSet& regs, uint32_t esi, uint32_t edi) {
    CheckPrivileged("WRMSR");
    auto it = s_->msrs.find(regs.ecx);
    if (it == s_->msrs.end()) Fault("WRMSR of " + Hex(regs.ecx, 8) + ", an MSR this processor lacks (#GP)");
    it->second = (static_cast<uint64_t>(regs.edx) << 32) | regs.eax;
    s_->msrLog.push_back(MsrAccess{true, regs.ecx, it->second, esi, edi});
}

void Board::Cpuid(RegisterSet& regs) {
    auto it = s_->cpuid.find(regs.eax);
    regs = it == s_->cpuid.end() ? RegisterSet{0, 0, 0, 0} : it->second;
}

// Real mode shows ET (bit 4) only; virtual-8086 mode runs with PE set.
uint16_t Board::StoreMachineStatusWord() { return s_->profile.cpu.v86 ? 0x0011 : 0x0010; }

// ---- BIOS and firmware ---------------------------------------------------------

uint16_t Board::PushKeystroke(uint16_t key) {
    ServiceCalled();
    if (s_->keyboard.size() >= kKeyboardBufferSize) return 0x0001;
    s_->keyboard.push_back(key);
    return 0x0000;
}

void Board::TriggerSmi(const SmiRegisters& regs) {
    CutIfRequested();
    uint8_t al = static_cast<uint8_t>(regs.ax);
    Trace(PortAccess{true, regs.dx, 1, al});
    SmiExchange exchange;
    exchange.regs = regs;
    if (!s_->smi) {
        exchange.reason = "no handler answers";
    } else if (regs.dx != s_->smiPort) {
        exchange.reason = "no handler at port " + Hex(regs.dx, 4);
        PortByteOut(regs.dx, al);
    } else if (al != kSmiVariableTrigger) {
        exchange.reason = "AL is not EFh";
    } else {
        s_->smi->Handle(regs, exchange);
    }
    s_->smiLog.push_back(std::move(exchange));
    s_->memory.DropWindows();
    CountOperation();
}

uint32_t Board::PhysicalAddressOf(const void* p, uint32_t size) {
    uint32_t address = s_->memory.MapWindow(const_cast<void*>(p), size);
    if (address == 0)
        Fault("no room left in conventional memory for " + std::to_string(size) + " bytes of program memory");
    return address;
}

void Board::JumpToResetVector() {
    s_->resetJumped = true;
    s_->resetFlagAtJump = ResetFlagWord() == kWarmBootFlag;
    // A disk cache loses what it still holds.
    s_->disk.Drop();
    s_->onReset();
    abort();  // a reset handler that returned
}

// ---- console -------------------------------------------------------------------

// Each of these stands for BIOS calls (INT 10h, INT 1Ah).
void Board::ConsolePutChar(char c, uint8_t attribute) {
    ServiceCalled();
    CutIfRequested();
    s_->console.PutChar(c, attribute);
}
void Board::GetConsoleState(ConsoleState& state) {
    ServiceCalled();
    state = s_->console.State();
}
void Board::SetConsoleState(const ConsoleState& state) {
    ServiceCalled();
    s_->console.SetState(state);
}
uint8_t Board::ReadConsoleCells(char* text, uint8_t* attributes, uint8_t count) {
    ServiceCalled();
    return s_->console.ReadCells(text, attributes, count);
}
uint8_t Board::WriteConsoleCells(const char* text, const uint8_t* attributes, uint8_t count) {
    ServiceCalled();
    return s_->console.WriteCells(text, attributes, count);
}
uint32_t Board::ClockTicks() {
    ServiceCalled();
    CutIfRequested();
    return platform::HostClockTicks();
}

// ---- DOS -----------------------------------------------------------------------

// Each of these stands for DOS calls; the stdio calls on a file the door
// opened are the host's own, not the board's.
bool Board::GetDeviceInformation(uint16_t handle, uint16_t& info) {
    ServiceCalled();
    int fd = handle == 0 ? s_->stdinFd : handle == 1 ? s_->stdoutFd : handle == 2 ? 2 : -1;
    if (fd < 0) return false;
    return platform::MinimalMachine().GetDeviceInformation(static_cast<uint16_t>(fd), info);
}

int Board::RunCommandProcessor(const char* command) {
    ServiceCalled();
    std::string host;
    struct stat st;
    if (s_->comspec.empty() || !s_->drives.Resolve(s_->comspec, host) || stat(host.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return -1;
    std::string c(command == nullptr ? "" : command);
    size_t first = c.find_first_not_of(" \t"), last = c.find_last_not_of(" \t");
    c = first == std::string::npos ? "" : c.substr(first, last - first + 1);
    c = hostlib::UpperAscii(c);
    if (c.empty()) return 0;
    if (c != "PAUSE") {
        fputs("Bad command or file name\n", stdout);
        fflush(stdout);
        return 1;
    }
    fputs("Press any key to continue . . .", stdout);
    fflush(stdout);
    char key;
    ssize_t got = read(s_->stdinFd, &key, 1);  // end of input counts as a key
    (void)got;
    CutIfRequested();  // a signal ends the wait
    fputs("\n", stdout);
    fflush(stdout);
    return 0;
}

FILE* Board::OpenFile(const char* dosPath, const char* mode) {
    ServiceCalled();
    CutIfRequested();
    if (dosPath == nullptr || mode == nullptr) return nullptr;
    bool plus = strchr(mode, '+') != nullptr;
    std::unique_ptr<DiskFile> file;
    if (mode[0] == 'r')
        file = s_->disk.Open(dosPath, plus);
    else if (mode[0] == 'w')
        file = s_->disk.Create(dosPath);
    if (!file) return nullptr;
    return OpenStdioStream(std::move(file), mode);
}

bool Board::RemoveFile(const char* dosPath) {
    ServiceCalled();
    CutIfRequested();
    return dosPath != nullptr && s_->disk.Remove(dosPath);
}

bool Board::RenameFile(const char* fromPath, const char* toPath) {
    ServiceCalled();
    return fromPath != nullptr && toPath != nullptr && s_->disk.Rename(fromPath, toPath);
}

bool Board::GetFileAttributes(const char* dosPath, uint16_t& attributes) {
    ServiceCalled();
    return dosPath != nullptr && s_->disk.Attributes(dosPath, attributes);
}

void Board::ResetDisk() {
    ServiceCalled();
    CutIfRequested();
    s_->disk.Reset();
    CountOperation();
}

bool Board::TrueName(const char* dosPath, char* out, uint16_t size) {
    ServiceCalled();
    std::string canonical;
    if (dosPath == nullptr || !s_->drives.TrueName(dosPath, canonical) || canonical.size() + 1 > size) return false;
    memcpy(out, canonical.c_str(), canonical.size() + 1);
    return true;
}

bool Board::GetDiskSpace(uint8_t drive, DiskSpace& space) {
    ServiceCalled();
    return s_->disk.Space(drive, space);
}

bool Board::DriveAttributes(uint8_t drive, uint16_t& attributes) const {
    char letter = 0;
    if (!DriveLetter(drive, letter) || !s_->drives.IsMapped(letter)) return false;
    const std::vector<char>& remote = s_->profile.disk.remoteDrives;
    attributes = std::find(remote.begin(), remote.end(), letter) != remote.end() ? 0x1000 : 0x0000;
    return true;
}

bool Board::IsRemoteDrive(uint8_t drive) {
    ServiceCalled();
    CutIfRequested();
    uint16_t attributes = 0;
    return DriveAttributes(drive, attributes) && (attributes & 0x1000) != 0;
}

bool Board::InstallCriticalErrorHandler() {
    ServiceCalled();  // INT 21h 35h and 25h
    s_->criticalHandler = true;
    return true;
}

void Board::RestoreCriticalErrorHandler() {
    ServiceCalled();
    s_->criticalHandler = false;
}

void Board::CommitStandardOutput() {
    ServiceCalled();  // INT 21h 45h and 3Eh
    CutIfRequested();
    ++s_->stdoutCommits;
}

CriticalAnswer Board::AnswerCriticalError(const CriticalError& error) {
    const bool byProgram = s_->criticalHandler;
    const CriticalAnswer answer = byProgram ? CriticalAnswer::kFail : AskAtDosPrompt(error);
    NoteCriticalError(error, answer, byProgram);
    if (answer == CriticalAnswer::kAbort) {
        SayProgramEnded(error);
        s_->disk.WriteOutTail();
        s_->onExit(0);
        abort();  // an exit handler that returned
    }
    return answer;
}

// As MS-DOS words it for a failed read or write of the data area; the key
// echoes behind the question.
CriticalAnswer Board::AskAtDosPrompt(const CriticalError& error) {
    const CriticalAnswer answer =
        s_->profile.disk.criticalError ? s_->profile.disk.criticalError->answer : CriticalAnswer::kFail;
    const char keys[] = {'I', 'R', 'A', 'F'};
    std::string text = std::string("\r\n") +
                       (error.write ? "Write fault error writing drive " : "Read fault error reading drive ") +
                       static_cast<char>('A' + error.drive) + "\r\nAbort, Retry, Ignore, Fail?" +
                       keys[static_cast<uint8_t>(answer)] + "\r\n";
    for (char c : text) s_->console.PutChar(c, 0x07);
    return answer;
}

void Board::NoteCriticalError(const CriticalError& error, CriticalAnswer answer, bool byProgram) {
    s_->criticalErrors.push_back(CriticalErrorSeen{error, answer, byProgram});
}

void Board::SayProgramEnded(const CriticalError& error) {
    fflush(stdout);
    fprintf(stderr, "tovrin-vm: Abort at the disk error %s %s: DOS ended the program with exit status 0\n",
            error.write ? "writing" : "reading", error.path.c_str());
    fflush(stderr);
}

const std::vector<CriticalErrorSeen>& Board::CriticalErrors() const { return s_->criticalErrors; }
bool Board::CriticalHandlerInstalled() const { return s_->criticalHandler; }

void Board::RedirectStdout(const std::string& dosPath) { s_->stdoutRedirect = dosPath; }
const std::string& Board::StdoutRedirect() const { return s_->stdoutRedirect; }
uint32_t Board::StdoutCommits() const { return s_->stdoutCommits; }

// ---- test access -----------------------------------------------------------------

uint8_t Board::PeekPhys8(uint32_t address) const { return s_->memory.Read8(address); }
uint32_t Board::PeekPhys32(uint32_t address) const { return s_->memory.Read(address, 4); }

std::vector<uint8_t> Board::PeekPhys(uint32_t address, uint32_t count) const {
    std::vector<uint8_t> bytes(count);
    s_->memory.ReadBlock(address, bytes.data(), count);
    return bytes;
}
void Board::PeekPhys(uint32_t address, uint8_t* out, uint32_t count) const {
    s_->memory.ReadBlock(address, out, count);
}

void Board::PokePhys8(uint32_t address, uint8_t value) {
    s_->memory.Write8(address, value, PhysicalMemory::Writer::kBoard);
}
void Board::PokePhys(uint32_t address, const std::vector<uint8_t>& bytes) {
    PokePhys(address, bytes.data(), static_cast<uint32_t>(bytes.size()));
}
void Board::PokePhys(uint32_t address, const void* bytes, uint32_t count) {
    s_->memory.WriteBlock(address, static_cast<const uint8_t*>(bytes), count, PhysicalMemory::Writer::kBoard);
}

bool Board::A20Open() const { return s_->a20; }
void Board::SetA20(bool open) { s_->a20 = open; }
bool Board::FlatMode() const { return s_->flat; }
size_t Board::MappedWindowCount() const { return s_->memory.WindowCount(); }

PciConfigSpace* Board::PciFunction(uint8_t bus, uint8_t device, uint8_t function) {
    return s_->pci.Find(bus, device, function);
}
uint32_t Board::PciConfigAddressRegister() const { return s_->pciAddress; }

uint64_t Board::Msr(uint32_t msr) const {
    auto it = s_->msrs.find(msr);
    return it == s_->msrs.end() ? 0 : it->second;
}
void Board::SetMsr(uint32_t msr, uint64_t value) { s_->msrs[msr] = value; }
const std::vector<MsrAccess>& Board::MsrLog() const { return s_->msrLog; }
void Board::SetCpuid(uint32_t leaf, const RegisterSet& values) { s_->cpuid[leaf] = values; }

const std::vector<uint16_t>& Board::KeyboardBuffer() const { return s_->keyboard; }

uint16_t Board::ResetFlagWord() const { return static_cast<uint16_t>(s_->memory.Read(kResetFlagAddress, 2)); }
bool Board::ResetJumped() const { return s_->resetJumped; }
bool Board::ResetFlagAtJump() const { return s_->resetFlagAtJump; }

NvramStore& Board::Nvram() { return s_->nvram; }
const std::vector<SmiExchange>& Board::SmiLog() const { return s_->smiLog; }
uint16_t Board::SmiPort() const { return s_->smiPort; }

const std::vector<PortAccess>& Board::PortTrace() const { return s_->portTrace; }
void Board::ClearPortTrace() { s_->portTrace.clear(); }

const std::vector<ConsoleChar>& Board::ConsoleOutput() const { return s_->console.Output(); }
std::string Board::ScreenText() const { return s_->console.Text(); }
const ConsoleScreen& Board::Screen() const { return s_->console; }
void Board::SetConsoleEcho(int fd) { s_->console.SetEcho(fd); }

void Board::MapDrive(char letter, const std::string& hostDirectory) { s_->drives.Map(letter, hostDirectory); }
bool Board::ResolveDosPath(const std::string& dosPath, std::string& hostPath) const {
    return s_->drives.Resolve(dosPath, hostPath);
}
bool Board::DosPathOfHostPath(const std::string& hostPath, std::string& dosPath, std::string* hiddenName) const {
    return s_->drives.DosPathOf(hostPath, dosPath, hiddenName);
}
DosDisk& Board::Disk() { return s_->disk; }
void Board::SetComspec(const std::string& dosPath) { s_->comspec = dosPath; }
const std::string& Board::Comspec() const { return s_->comspec; }
void Board::SetStdinDescriptor(int fd) { s_->stdinFd = fd; }
void Board::SetStdoutDescriptor(int fd) { s_->stdoutFd = fd; }

const Profile& Board::BoardProfile() const { return s_->profile; }
uint8_t* Board::ConventionalMemory() { return s_->memory.ConventionalRam(); }

// ---- the active board ----------------------------------------------------------

ActiveBoard::ActiveBoard(Board& board) : previous_(&platform::CurrentMachine()) { platform::SetMachine(&board); }

ActiveBoard::~ActiveBoard() { platform::SetMachine(previous_ == &platform::MinimalMachine() ? nullptr : previous_); }

}  // namespace vboard
