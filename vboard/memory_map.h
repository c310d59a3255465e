// The virtual board's physical address map, named once.
#ifndef TOVRIN_VBOARD_MEMORY_MAP_H
#define TOVRIN_VBOARD_MEMORY_MAP_H

#include <stdint.h>

namespace vboard {

constexpr uint32_t kConventionalEnd = 0xA0000;  // RAM 0-9FFFFh, always there
constexpr uint32_t kScratchStart = 0x80000;     // program memory windows are mapped in 80000h-9FFFFh
constexpr uint32_t kScratchEnd = kConventionalEnd;
constexpr uint32_t kUpperMemoryStart = 0xC0000;  // the upper memory area C0000h-DFFFFh: option ROMs, tables
constexpr uint32_t kFirmwareStart = 0xE0000;     // the firmware region E0000h-FFFFFh
constexpr uint32_t kFirmwareEnd = 0x100000;
constexpr uint32_t kFirmwareSize = kFirmwareEnd - kFirmwareStart;
constexpr uint32_t kHighRamStart = 0x100000;      // RAM from 1 MB up to [ram] megabytes
constexpr uint32_t kFirmwareAlias = 0xFFFE0000;   // the firmware region decoded again below 4 GB
constexpr uint32_t kEcamWindowSize = 0x10000000;  // 256 buses x 1 MB
constexpr uint32_t kResetFlagAddress = 0x472;     // BIOS data area 0040:0072
constexpr uint16_t kWarmBootFlag = 0x1234;
constexpr uint32_t kMaxRamMegabytes = 3584;  // up to E0000000h

}  // namespace vboard

#endif
