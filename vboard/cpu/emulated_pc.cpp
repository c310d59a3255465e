// Unicorn set up as a real-mode PC on the board.
#include "vboard/cpu/emulated_pc.h"

#include <stdio.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "vboard/byte_order.h"
#include "vboard/cpu/instruction_sites.h"
#include "vboard/memory_map.h"

namespace vboard::cpu {

namespace {

constexpr uint64_t kHighMemoryStart = kFirmwareEnd;  // 1 MB
constexpr uint64_t kAddressSpaceEnd = 0x100000000ull;
// The native RDMSR/WRMSR that Unicorn runs after the hook uses this index,
// which it ignores, so the program's own index never changes emulator state.
constexpr uint32_t kParkedMsr = 0xC001001F;
constexpr uint16_t kFlatSelector = 0x10;
constexpr uint32_t kCr0Pe = 0x1;
constexpr uint16_t kClobberStep = 0x9E37;
constexpr uint32_t kInterruptFlag = 0x0200;
constexpr uint32_t kTrapFlag = 0x0100;

const int kGeneral32[8] = {UC_X86_REG_EAX, UC_X86_REG_ECX, UC_X86_REG_EDX, UC_X86_REG_EBX,
                           UC_X86_REG_ESP, UC_X86_REG_EBP, UC_X86_REG_ESI, UC_X86_REG_EDI};
const int kGeneral16[8] = {UC_X86_REG_AX, UC_X86_REG_CX, UC_X86_REG_DX, UC_X86_REG_BX,
                           UC_X86_REG_SP, UC_X86_REG_BP, UC_X86_REG_SI, UC_X86_REG_DI};

}  // namespace

EmulatedPc::EmulatedPc(Board& board, const DosStreams& streams)
    : board_(board), memory_(board), dos_(board, memory_, streams), bios_(board, memory_) {
    uc_err err = uc_open(UC_ARCH_X86, UC_MODE_16, &uc_);
    if (err != UC_ERR_OK) {
        uc_ = nullptr;
        board_.Fault(std::string("the emulated processor cannot start: ") + uc_strerror(err));
    }
}

EmulatedPc::~EmulatedPc() {
    if (uc_ != nullptr) uc_close(uc_);
}

void EmulatedPc::Check(uc_err err, const char* what) {
    if (err != UC_ERR_OK) board_.Fault(std::string("the emulated processor: ") + what + ": " + uc_strerror(err));
}

// Conventional RAM is the board's own storage, mapped as it is; the rest of
// the 4 GB goes through the board for every access.
void EmulatedPc::MapMemory() {
    Check(uc_mem_map_ptr(uc_, 0, kConventionalEnd, UC_PROT_ALL, board_.ConventionalMemory()), "mapping RAM");
    low_ = MmioRegion{this, kConventionalEnd};
    Check(uc_mmio_map(uc_, kConventionalEnd, kHighMemoryStart - kConventionalEnd, MmioRead, &low_, MmioWrite, &low_),
          "mapping the upper memory area");
    high_ = MmioRegion{this, static_cast<uint32_t>(kHighMemoryStart)};
    Check(uc_mmio_map(uc_, kHighMemoryStart, kAddressSpaceEnd - kHighMemoryStart, MmioRead, &high_, MmioWrite, &high_),
          "mapping memory above 1 MB");
}

// One code hook per run of nearby sites, covering the prefixes before each
// and, for RDMSR/WRMSR, the instruction after it.
void EmulatedPc::HookSites(const MzImage& mz) {
    uint64_t base = static_cast<uint64_t>(dos_.LoadSegment()) * 16;
    std::vector<std::pair<uint64_t, uint64_t>> ranges;
    for (const InstructionSite& s : FindInstructionSites(mz.image.data(), mz.image.size())) {
        uint64_t at = base + s.offset;
        uint64_t first = at >= kMaxSitePrefixes ? at - kMaxSitePrefixes : 0;
        // RDMSR/WRMSR and SMSW: up to the start of the next instruction.
        bool msr = s.kind == SiteKind::kRdmsr || s.kind == SiteKind::kWrmsr;
        uint64_t last = msr ? at + 2 : s.kind == SiteKind::kSmsw ? at + 3 : at;
        if (!ranges.empty() && first <= ranges.back().second + 1)
            ranges.back().second = std::max(ranges.back().second, last);
        else
            ranges.emplace_back(first, last);
    }
    for (const auto& [first, last] : ranges) {
        uc_hook hook;
        Check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(OnSite), this, first, last),
              "hooking an instruction");
    }
}

int EmulatedPc::Run(const MzImage& mz, const DosProgram& program) {
    MapMemory();
    CpuRegisters entry;
    dos_.Load(mz, program, entry);
    bios_.SetUpDataArea();
    uint32_t first, last;
    memory_.TakeWritten(first, last);  // nothing is translated yet
    HookSites(mz);

    uc_hook hook;
    Check(uc_hook_add(uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(OnInterrupt), this, 1, 0), "hooking INT");
    Check(uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(OnIn), this, 1, 0, UC_X86_INS_IN),
          "hooking IN");
    Check(uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(OnOut), this, 1, 0, UC_X86_INS_OUT),
          "hooking OUT");
    Check(uc_hook_add(uc_, &hook, UC_HOOK_INSN, reinterpret_cast<void*>(OnCpuid), this, 1, 0, UC_X86_INS_CPUID),
          "hooking CPUID");
    Check(uc_hook_add(uc_, &hook, UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(OnInvalid), this, 1, 0),
          "hooking invalid instructions");
    Check(uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(OnBlock), this, 1, 0), "hooking blocks");
    if (program.instructions != nullptr) {
        Check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(OnInstruction), program.instructions, 1, 0),
              "counting instructions");
    }
    if (board_.BoardProfile().bios.timerResetsLimits) {
        board_.TakeTicksFromProcessor();
        Check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(OnTimer), this, 1, 0), "the timer");
    }
    if (program.longestMasked != nullptr) {
        longestMasked_ = program.longestMasked;
        *longestMasked_ = 0;
        Check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(OnMasked), this, 1, 0),
              "timing masked stretches");
    }

    SetReg16(UC_X86_REG_CS, entry.cs);
    SetReg16(UC_X86_REG_SS, entry.ss);
    SetReg16(UC_X86_REG_DS, entry.ds);
    SetReg16(UC_X86_REG_ES, entry.es);
    SetReg32(UC_X86_REG_ESP, entry.esp);
    SetReg32(UC_X86_REG_EFLAGS, entry.eflags);
    uint64_t start = static_cast<uint64_t>(entry.cs) * 16 + entry.ip;
    uc_err err = uc_emu_start(uc_, start, UINT64_MAX, 0, 0);

    if (thrown_) std::rethrow_exception(thrown_);
    if (terminated_) {
        bios_.Flush();
        return dos_.ExitCode();
    }
    uint16_t cs = Reg16(UC_X86_REG_CS);
    uint16_t ip = Reg16(UC_X86_REG_IP);
    bool fetchRefused = err == UC_ERR_FETCH_PROT || err == UC_ERR_FETCH_UNMAPPED;
    if (fetchRefused && static_cast<uint32_t>(cs) * 16 + ip == kResetVector) {
        bios_.Flush();
        board_.JumpToResetVector();
    }
    if (fetchRefused)
        board_.Fault("execution left the RAM at " + Where() +
                     " (only the reset jump to FFFF:0000 leads into the firmware)");
    if (err != UC_ERR_OK)
        board_.Fault(std::string("the emulated processor stopped at ") + Where() + ": " + uc_strerror(err));
    board_.Fault("the processor halted at " + Where() + " without the program's termination");
}

// ---- hooks -------------------------------------------------------------------

void EmulatedPc::OnInstruction(uc_engine*, uint64_t, uint32_t, void* count) { ++*static_cast<uint64_t*>(count); }

void EmulatedPc::OnTimer(uc_engine*, uint64_t, uint32_t, void* pc) { static_cast<EmulatedPc*>(pc)->Tick(); }

void EmulatedPc::Tick() {
    if (!tickDue_) {
        if (++sinceTick_ < kTimerInstructions) return;
        sinceTick_ = 0;
        tickDue_ = true;
    }
    if ((Reg32(UC_X86_REG_EFLAGS) & kInterruptFlag) == 0) return;
    tickDue_ = false;
    board_.TimerTick();
}

void EmulatedPc::OnMasked(uc_engine*, uint64_t, uint32_t, void* pc) {
    auto* self = static_cast<EmulatedPc*>(pc);
    if ((self->Reg32(UC_X86_REG_EFLAGS) & kInterruptFlag) != 0) {
        self->masked_ = 0;
    } else if (++self->masked_ > *self->longestMasked_) {
        *self->longestMasked_ = self->masked_;
    }
}

template <typename Body>
void EmulatedPc::Guarded(Body body) {
    if (halted_) return;
    try {
        body();
    } catch (...) {
        thrown_ = std::current_exception();
        Stop();
    }
}

void EmulatedPc::Stop() {
    halted_ = true;
    uc_emu_stop(uc_);
}

// A signal's power cut, also where the program loops without an access.
void EmulatedPc::OnBlock(uc_engine*, uint64_t, uint32_t, void* pc) {
    auto* self = static_cast<EmulatedPc*>(pc);
    self->Guarded([self] { self->board_.CutIfRequested(); });
}

uint64_t EmulatedPc::MmioRead(uc_engine*, uint64_t offset, unsigned size, void* region) {
    auto* r = static_cast<MmioRegion*>(region);
    uint32_t value = 0xFFFFFFFF;
    r->pc->Guarded(
        [&] { value = r->pc->memory_.Read(static_cast<uint32_t>(r->base + offset), static_cast<int>(size)); });
    return value;
}

void EmulatedPc::MmioWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* region) {
    auto* r = static_cast<MmioRegion*>(region);
    r->pc->Guarded([&] {
        r->pc->memory_.Write(static_cast<uint32_t>(r->base + offset), static_cast<int>(size),
                             static_cast<uint32_t>(value));
    });
}

uint32_t EmulatedPc::OnIn(uc_engine*, uint32_t port, int size, void* pc) {
    auto* self = static_cast<EmulatedPc*>(pc);
    uint32_t value = 0xFFFFFFFF;
    self->Guarded([&] { value = self->board_.PortIn(static_cast<uint16_t>(port), size); });
    return value;
}

// A byte written to the SMI command port is the software SMI: the handler
// gets the registers the program loaded and reads its block through the
// board's memory, which is the emulated RAM.
void EmulatedPc::OnOut(uc_engine*, uint32_t port, int size, uint32_t value, void* pc) {
    auto* self = static_cast<EmulatedPc*>(pc);
    self->Guarded([&] {
        uint16_t p = static_cast<uint16_t>(port);
        if (size == 1 && p == self->board_.SmiPort()) {
            SmiRegisters regs{self->Reg32(UC_X86_REG_EBX), self->Reg32(UC_X86_REG_ESI),
                              static_cast<uint16_t>((self->Reg16(UC_X86_REG_AX) & 0xFF00) | (value & 0xFF)), p};
            self->board_.TriggerSmi(regs);
        } else {
            self->board_.PortOut(p, size, value);
        }
    });
}

int EmulatedPc::OnCpuid(uc_engine*, void* pc) {
    auto* self = static_cast<EmulatedPc*>(pc);
    self->Guarded([&] {
        RegisterSet regs{self->Reg32(UC_X86_REG_EAX), 0, 0, 0};
        self->board_.Cpuid(regs);
        self->SetReg32(UC_X86_REG_EAX, regs.eax);
        self->SetReg32(UC_X86_REG_EBX, regs.ebx);
        self->SetReg32(UC_X86_REG_ECX, regs.ecx);
        self->SetReg32(UC_X86_REG_EDX, regs.edx);
    });
    return 1;  // the board's answer stands; Unicorn's own CPUID is skipped
}

bool EmulatedPc::OnInvalid(uc_engine*, void* pc) {
    auto* self = static_cast<EmulatedPc*>(pc);
    self->Guarded([&] { self->board_.Fault("an invalid instruction at " + self->Where()); });
    return false;
}

void EmulatedPc::OnInterrupt(uc_engine*, uint32_t number, void* pc) {
    auto* self = static_cast<EmulatedPc*>(pc);
    self->Guarded([&] { self->Interrupt(number); });
}

void EmulatedPc::OnSite(uc_engine*, uint64_t address, uint32_t, void* pc) {
    auto* self = static_cast<EmulatedPc*>(pc);
    self->Guarded([&] { self->Site(address); });
}

// ---- interrupts ----------------------------------------------------------------

void EmulatedPc::Interrupt(uint32_t number) {
    CpuRegisters r;
    ReadRegisters(r);
    // A processor exception arrives here too; only an INT n instruction
    // leaves CD n just before the return address.
    uint32_t at = memory_.Linear(r.cs, static_cast<uint16_t>(r.ip - 2));
    const uint8_t* ram = memory_.Ram();
    bool software = number < 0x100 && at + 1 < kConventionalEnd && ram[at] == 0xCD && ram[at + 1] == number;
    if (!software) {
        char text[96];
        snprintf(text, sizeof text, "processor exception %02Xh at %04X:%04X", number, r.cs, r.ip);
        board_.Fault(text);
    }
    // DOS's own code: a critical-error handler's return, DOS's own handler.
    if (number == kCriticalReturnInt && at == memory_.Linear(kDosCodeSegment, kCriticalReturnOffset)) {
        CriticalHandlerReturned();
        return;
    }
    if (number == kDosPromptInt && at == memory_.Linear(kDosCodeSegment, kDosCriticalHandlerOffset)) {
        SetReg32(UC_X86_REG_EAX, (r.eax & 0xFFFFFF00u) | dos_.AskAtPrompt());
        board_.ServiceCalled();
        return;
    }
    CpuRegisters after = r;
    switch (number) {
    case 0x10:
        bios_.Int10(after);
        break;
    case 0x16:
        bios_.Int16(after);
        break;
    case 0x1A:
        bios_.Int1A(after);
        break;
    case 0x20:
        if (!dos_.Int20(after)) terminated_ = true;
        break;
    case 0x21:
        if (!dos_.Int21(after)) terminated_ = true;
        break;
    default: {
        char text[96];
        snprintf(text, sizeof text, "INT %02Xh at %04X:%04X is not modelled", number, r.cs,
                 static_cast<uint16_t>(r.ip - 2));
        board_.Fault(text);
    }
    }
    if (terminated_) {
        Stop();
        return;
    }
    if (number == 0x21) {
        DosServices::CriticalCall call;
        if (dos_.TakeCriticalCall(call)) {
            CallCriticalHandler(r, call);
            return;
        }
    }
    board_.ServiceCalled();
    if (board_.BoardProfile().bios.registers == ServiceRegisters::kClobbered) ClobberUpperHalves(r, after);
    DropWrittenCode();
    WriteRegisters(r, after);
}

// Unicorn sees no write the services make straight into RAM: code it
// translated from there (an overlay read over code that ran) must go.
void EmulatedPc::DropWrittenCode() {
    uint32_t first, last;
    memory_.TakeWritten(first, last);
    if (first != last)
        Check(uc_ctl_remove_cache(uc_, static_cast<uint64_t>(first), static_cast<uint64_t>(last)),
              "dropping translated code");
}

// DOS calls the handler on the program's stack: the return into DOS (its
// code's INT F1h), then the program's AX, BX, CX, DX, SI, DI, BP, DS, ES at
// its INT 21h and that call's own return address and flags, as INT 21h
// pushed them. Interrupts and the trap flag are off, as after an INT.
void EmulatedPc::CallCriticalHandler(const CpuRegisters& call, const DosServices::CriticalCall& handler) {
    uint16_t sp = static_cast<uint16_t>(call.esp);
    auto push = [&](uint16_t value) {
        sp = static_cast<uint16_t>(sp - 2);
        memory_.PutWord(call.ss, sp, value);
    };
    const uint16_t flags = static_cast<uint16_t>(call.eflags);
    push(flags);
    push(call.cs);
    push(call.ip);
    for (uint16_t value : {call.es, call.ds, static_cast<uint16_t>(call.ebp), call.Di(), call.Si(), call.Dx(),
                           call.Cx(), call.Bx(), call.Ax()})
        push(value);
    push(flags);
    push(kDosCodeSegment);
    push(kCriticalReturnOffset);
    DropWrittenCode();

    SetReg16(UC_X86_REG_AX, handler.ax);
    SetReg16(UC_X86_REG_DI, handler.di);
    SetReg16(UC_X86_REG_BP, handler.bp);
    SetReg16(UC_X86_REG_SI, handler.si);
    SetReg16(UC_X86_REG_SP, sp);
    SetReg32(UC_X86_REG_EFLAGS, call.eflags & ~(kInterruptFlag | kTrapFlag));
    SetReg16(UC_X86_REG_CS, memory_.Word(0, kCriticalErrorVector * 4 + 2));
    SetReg16(UC_X86_REG_IP, memory_.Word(0, kCriticalErrorVector * 4));
}

// The call's own registers come back with its result, whatever the handler
// left in them; the stack is the program's again, as before its INT 21h.
void EmulatedPc::CriticalHandlerReturned() {
    uint8_t answer = static_cast<uint8_t>(Reg32(UC_X86_REG_EAX));
    CpuRegisters call = dos_.WaitingCall();
    CpuRegisters result = call;
    if (!dos_.AnswerCritical(answer, result)) {
        terminated_ = true;
        Stop();
        return;
    }
    board_.ServiceCalled();
    if (DosServices::CriticalCall again; dos_.TakeCriticalCall(again)) {
        CallCriticalHandler(call, again);
        return;
    }
    DropWrittenCode();
    for (const auto& [id, value] : {std::pair<int, uint32_t>{UC_X86_REG_EAX, result.eax},
                                    {UC_X86_REG_EBX, result.ebx},
                                    {UC_X86_REG_ECX, result.ecx},
                                    {UC_X86_REG_EDX, result.edx},
                                    {UC_X86_REG_ESI, result.esi},
                                    {UC_X86_REG_EDI, result.edi},
                                    {UC_X86_REG_EBP, result.ebp},
                                    {UC_X86_REG_ESP, result.esp},
                                    {UC_X86_REG_EFLAGS, result.eflags}})
        SetReg32(id, value);
    SetReg16(UC_X86_REG_DS, result.ds);
    SetReg16(UC_X86_REG_ES, result.es);
    SetReg16(UC_X86_REG_SS, result.ss);
    SetReg16(UC_X86_REG_CS, result.cs);
    SetReg16(UC_X86_REG_IP, result.ip);
}

// A BIOS that runs 32-bit code may leave the upper halves of the registers
// changed: each register the service left as it was gets another upper half
// (a different one on every call, so two calls never put one back). The
// registers it set carry its result and stay as it set them.
void EmulatedPc::ClobberUpperHalves(const CpuRegisters& before, CpuRegisters& after) {
    uint32_t CpuRegisters::*const kept[] = {&CpuRegisters::eax, &CpuRegisters::ebx, &CpuRegisters::ecx,
                                            &CpuRegisters::edx, &CpuRegisters::esi, &CpuRegisters::edi,
                                            &CpuRegisters::ebp};
    for (uint32_t CpuRegisters::*reg : kept) {
        if (after.*reg != before.*reg) continue;
        clobber_ = static_cast<uint16_t>(clobber_ + kClobberStep);
        after.*reg ^= static_cast<uint32_t>(clobber_ | 1) << 16;
    }
}

// ---- hooked instructions ----------------------------------------------------------

void EmulatedPc::Site(uint64_t address) {
    if (msr_.set && address == msr_.next) FinishMsr();
    if (smsw_.set && address == smsw_.next) FinishSmsw();
    if (address + 16 > kConventionalEnd) return;
    DecodedSite site;
    if (!DecodeSite(memory_.Ram() + address, 16, site)) return;
    switch (site.kind) {
    case SiteKind::kRdmsr:
    case SiteKind::kWrmsr:
        board_.CheckPrivileged(site.kind == SiteKind::kRdmsr ? "RDMSR" : "WRMSR");
        msr_.set = true;
        msr_.write = site.kind == SiteKind::kWrmsr;
        msr_.next = address + site.length;
        msr_.regs =
            RegisterSet{Reg32(UC_X86_REG_EAX), Reg32(UC_X86_REG_EBX), Reg32(UC_X86_REG_ECX), Reg32(UC_X86_REG_EDX)};
        msr_.esi = Reg32(UC_X86_REG_ESI);
        msr_.edi = Reg32(UC_X86_REG_EDI);
        SetReg32(UC_X86_REG_ECX, kParkedMsr);
        return;
    case SiteKind::kSmsw:
        if ((site.modrm & 0xC0) != 0xC0) board_.Fault("SMSW to memory at " + Where() + " is not modelled");
        smsw_ = PendingSmsw{true, address + site.length, kGeneral32[site.modrm & 7], site.operandSize};
        return;
    case SiteKind::kLgdt:
        board_.CheckPrivileged("LGDT");
        return;
    case SiteKind::kMovToCr0: {
        board_.CheckPrivileged("a CR0 write");
        uint32_t now = Reg32(UC_X86_REG_CR0);
        uint32_t next = Reg32(kGeneral32[site.modrm & 7]);
        if ((now & kCr0Pe) == 0 && (next & kCr0Pe) != 0) {
            descriptorsHanded_ = false;
        } else if ((now & kCr0Pe) != 0 && (next & kCr0Pe) == 0) {
            // FS loaded with the flat selector some way the hooks did not see.
            if (!descriptorsHanded_ && Reg16(UC_X86_REG_FS) == kFlatSelector) HandDescriptorsToBoard();
        }
        return;
    }
    case SiteKind::kMovToFs:
        if ((Reg32(UC_X86_REG_CR0) & kCr0Pe) != 0 && Reg16(kGeneral16[site.modrm & 7]) == kFlatSelector)
            HandDescriptorsToBoard();
        return;
    case SiteKind::kFsAccess:
        CheckFsLimit(site);
        return;
    }
}

// Unicorn keeps no segment limits: an FS access whose offset leaves the
// 64 KB is checked here, before it runs, for as long as FS has no 4 GB limit.
void EmulatedPc::CheckFsLimit(const DecodedSite& site) {
    if (board_.FlatMode() || (Reg32(UC_X86_REG_CR0) & kCr0Pe) != 0) return;
    uint32_t offset;
    uint64_t bytes = site.width;
    if (site.string) {
        offset = Reg32(UC_X86_REG_ESI);
        if (site.repeated) bytes *= Reg32(UC_X86_REG_ECX);
    } else {
        uint8_t mod = site.modrm >> 6, rm = site.modrm & 7;
        uint8_t base = site.hasSib ? site.sib & 7 : rm;
        offset = static_cast<uint32_t>(site.displacement);
        if (!(mod == 0 && base == 5)) offset += Reg32(kGeneral32[base]);
        if (site.hasSib && ((site.sib >> 3) & 7) != 4)
            offset += Reg32(kGeneral32[(site.sib >> 3) & 7]) << (site.sib >> 6);
    }
    if (bytes == 0 || offset + bytes - 1 <= 0xFFFF) return;
    uint32_t linear = static_cast<uint32_t>(Reg16(UC_X86_REG_FS)) * 16 + offset;
    board_.CheckFlat(linear, static_cast<int>(site.width), site.write ? "write" : "read");
}

// Runs at the instruction after RDMSR/WRMSR: Unicorn's own access (to the
// parked index) is done, so the board's result replaces it.
void EmulatedPc::FinishMsr() {
    msr_.set = false;
    SetReg32(UC_X86_REG_ECX, msr_.regs.ecx);
    if (msr_.write) {
        board_.WriteMsr(msr_.regs, msr_.esi, msr_.edi);
        SetReg32(UC_X86_REG_EAX, msr_.regs.eax);
        SetReg32(UC_X86_REG_EDX, msr_.regs.edx);
        return;
    }
    RegisterSet regs = msr_.regs;
    board_.ReadMsr(regs, msr_.esi, msr_.edi);
    SetReg32(UC_X86_REG_EAX, regs.eax);
    SetReg32(UC_X86_REG_EDX, regs.edx);
}

// Runs at the instruction after SMSW: the board's machine status word
// replaces what Unicorn's own processor state gave.
void EmulatedPc::FinishSmsw() {
    smsw_.set = false;
    uint32_t msw = board_.StoreMachineStatusWord();
    if (smsw_.wide)
        SetReg32(smsw_.reg, msw);
    else
        SetReg32(smsw_.reg, (Reg32(smsw_.reg) & 0xFFFF0000u) | msw);
}

// The board checks the descriptor the program built, through the GDTR the
// processor holds (the table is read at its base in physical memory).
void EmulatedPc::HandDescriptorsToBoard() {
    uc_x86_mmr gdtr{};
    Check(uc_reg_read(uc_, UC_X86_REG_GDTR, &gdtr), "reading GDTR");
    uint8_t operand[6];
    SetLe16(operand, 0, static_cast<uint16_t>(gdtr.limit));
    SetLe32(operand, 2, static_cast<uint32_t>(gdtr.base));
    board_.LoadFlatDescriptors(operand);
    descriptorsHanded_ = true;
}

// ---- registers -------------------------------------------------------------------

uint32_t EmulatedPc::Reg32(int id) {
    uint64_t value = 0;
    uc_reg_read(uc_, id, &value);
    return static_cast<uint32_t>(value);
}

uint16_t EmulatedPc::Reg16(int id) {
    uint64_t value = 0;
    uc_reg_read(uc_, id, &value);
    return static_cast<uint16_t>(value);
}

void EmulatedPc::SetReg32(int id, uint32_t value) {
    uint64_t v = value;
    uc_reg_write(uc_, id, &v);
}

void EmulatedPc::SetReg16(int id, uint16_t value) {
    uint64_t v = value;
    uc_reg_write(uc_, id, &v);
}

void EmulatedPc::ReadRegisters(CpuRegisters& r) {
    r.eax = Reg32(UC_X86_REG_EAX);
    r.ebx = Reg32(UC_X86_REG_EBX);
    r.ecx = Reg32(UC_X86_REG_ECX);
    r.edx = Reg32(UC_X86_REG_EDX);
    r.esi = Reg32(UC_X86_REG_ESI);
    r.edi = Reg32(UC_X86_REG_EDI);
    r.ebp = Reg32(UC_X86_REG_EBP);
    r.esp = Reg32(UC_X86_REG_ESP);
    r.cs = Reg16(UC_X86_REG_CS);
    r.ds = Reg16(UC_X86_REG_DS);
    r.es = Reg16(UC_X86_REG_ES);
    r.ss = Reg16(UC_X86_REG_SS);
    r.ip = Reg16(UC_X86_REG_IP);
    r.eflags = Reg32(UC_X86_REG_EFLAGS);
}

// Only what a service changed goes back (segment loads are not free).
void EmulatedPc::WriteRegisters(const CpuRegisters& before, const CpuRegisters& after) {
    const std::pair<int, std::pair<uint32_t, uint32_t>> general[] = {
        {UC_X86_REG_EAX, {before.eax, after.eax}}, {UC_X86_REG_EBX, {before.ebx, after.ebx}},
        {UC_X86_REG_ECX, {before.ecx, after.ecx}}, {UC_X86_REG_EDX, {before.edx, after.edx}},
        {UC_X86_REG_ESI, {before.esi, after.esi}}, {UC_X86_REG_EDI, {before.edi, after.edi}},
        {UC_X86_REG_EBP, {before.ebp, after.ebp}}, {UC_X86_REG_EFLAGS, {before.eflags, after.eflags}},
    };
    for (const auto& [id, values] : general)
        if (values.first != values.second) SetReg32(id, values.second);
    if (before.ds != after.ds) SetReg16(UC_X86_REG_DS, after.ds);
    if (before.es != after.es) SetReg16(UC_X86_REG_ES, after.es);
}

std::string EmulatedPc::Where() {
    char text[16];
    snprintf(text, sizeof text, "%04X:%04X", Reg16(UC_X86_REG_CS), Reg16(UC_X86_REG_IP));
    return text;
}

}  // namespace vboard::cpu
