// The option that each flag bit of the flash request stands for, as the
// utility sets them: the names tovrin-inspect and tovrin-vm's report give.
#ifndef TOVRIN_TOOLS_COMMON_REQUEST_FLAGS_H
#define TOVRIN_TOOLS_COMMON_REQUEST_FLAGS_H

#include <stddef.h>
#include <stdint.h>

namespace tool {

// In bit order.
struct FlagName {
    uint16_t bit;
    const char* option;
};
extern const FlagName kFlagNames[];
extern const size_t kFlagNameCount;

}  // namespace tool

#endif
