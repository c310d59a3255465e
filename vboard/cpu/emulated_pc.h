// The emulated 386 of tovrin-vm --cpu: Unicorn in real mode on the board's
// memory, ports, MSRs and firmware, with the DOS and BIOS services.
#ifndef TOVRIN_VBOARD_CPU_EMULATED_PC_H
#define TOVRIN_VBOARD_CPU_EMULATED_PC_H

#include <stdint.h>
#include <unicorn/unicorn.h>

#include <exception>
#include <string>

#include "vboard/board.h"
#include "vboard/cpu/bios_services.h"
#include "vboard/cpu/cpu_registers.h"
#include "vboard/cpu/dos_run.h"
#include "vboard/cpu/dos_services.h"
#include "vboard/cpu/guest_memory.h"
#include "vboard/cpu/instruction_sites.h"
#include "vboard/cpu/mz_image.h"

namespace vboard::cpu {

// Where the reset jump lands: FFFF:0000.
constexpr uint32_t kResetVector = 0xFFFF0;

// On a board whose timer work sets the segment limits back ([bios]
// timer_resets_limits), a timer tick falls due every this many
// instructions and is taken at the first instruction after it with IF set:
// a burst of flat accesses longer than this is always hit unless masked.
constexpr uint64_t kTimerInstructions = 4096;

class EmulatedPc {
public:
    EmulatedPc(Board& board, const DosStreams& streams);
    ~EmulatedPc();
    EmulatedPc(const EmulatedPc&) = delete;
    EmulatedPc& operator=(const EmulatedPc&) = delete;

    // Loads the program and runs it to its end; see RunDosProgram.
    int Run(const MzImage& mz, const DosProgram& program);

private:
    struct MmioRegion {
        EmulatedPc* pc;
        uint32_t base;
    };
    struct PendingMsr {
        bool set = false;
        bool write = false;
        uint64_t next = 0;  // linear address of the instruction after it
        RegisterSet regs{};
        uint32_t esi = 0;
        uint32_t edi = 0;
    };

    static uint64_t MmioRead(uc_engine* uc, uint64_t offset, unsigned size, void* region);
    static void MmioWrite(uc_engine* uc, uint64_t offset, unsigned size, uint64_t value, void* region);
    static void OnInterrupt(uc_engine* uc, uint32_t number, void* pc);
    static uint32_t OnIn(uc_engine* uc, uint32_t port, int size, void* pc);
    static void OnOut(uc_engine* uc, uint32_t port, int size, uint32_t value, void* pc);
    static int OnCpuid(uc_engine* uc, void* pc);
    static void OnSite(uc_engine* uc, uint64_t address, uint32_t size, void* pc);
    static bool OnInvalid(uc_engine* uc, void* pc);
    static void OnInstruction(uc_engine* uc, uint64_t address, uint32_t size, void* count);
    static void OnTimer(uc_engine* uc, uint64_t address, uint32_t size, void* pc);
    static void OnMasked(uc_engine* uc, uint64_t address, uint32_t size, void* pc);
    static void OnBlock(uc_engine* uc, uint64_t address, uint32_t size, void* pc);

    // Runs a hook body; a throw (a board handler's) is kept for Run to
    // rethrow outside Unicorn and the emulation stops.
    template <typename Body>
    void Guarded(Body body);
    void Stop();

    void Interrupt(uint32_t number);
    // The program's INT 24h handler for the disk error of the call made with
    // `call`: the stack as DOS leaves it, the registers DOS gives it.
    void CallCriticalHandler(const CpuRegisters& call, const DosServices::CriticalCall& handler);
    // The handler has returned (INT F1h of DOS's code): the call is answered
    // and the program goes on after its INT 21h.
    void CriticalHandlerReturned();
    void Tick();
    void DropWrittenCode();
    void ClobberUpperHalves(const CpuRegisters& before, CpuRegisters& after);
    void Site(uint64_t address);
    void CheckFsLimit(const DecodedSite& site);
    void FinishMsr();
    void FinishSmsw();
    void HandDescriptorsToBoard();

    void MapMemory();
    void HookSites(const MzImage& mz);
    uint32_t Reg32(int id);
    uint16_t Reg16(int id);
    void SetReg32(int id, uint32_t value);
    void SetReg16(int id, uint16_t value);
    void ReadRegisters(CpuRegisters& r);
    void WriteRegisters(const CpuRegisters& before, const CpuRegisters& after);
    std::string Where();
    void Check(uc_err err, const char* what);

    Board& board_;
    GuestMemory memory_;
    DosServices dos_;
    BiosServices bios_;
    uc_engine* uc_ = nullptr;
    MmioRegion low_{this, 0};
    MmioRegion high_{this, 0};
    std::exception_ptr thrown_;
    bool halted_ = false;      // nothing more may reach the board
    bool terminated_ = false;  // the program ended through DOS
    struct PendingSmsw {
        bool set = false;
        uint64_t next = 0;
        int reg = 0;  // the Unicorn register the answer goes to
        bool wide = false;
    };

    PendingMsr msr_;
    PendingSmsw smsw_;
    bool descriptorsHanded_ = false;  // in this stretch of protected mode
    uint16_t clobber_ = 0;            // the last upper half ClobberUpperHalves used
    uint64_t sinceTick_ = 0;          // instructions since the last tick fell due
    bool tickDue_ = false;            // waiting for IF
    uint64_t masked_ = 0;             // instructions in the current stretch with IF clear
    uint64_t* longestMasked_ = nullptr;
};

}  // namespace vboard::cpu

#endif
