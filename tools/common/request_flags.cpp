// The flash request's flag bits and their option names.
#include "tools/common/request_flags.h"

#include "app/flash_request.h"

namespace tool {

const FlagName kFlagNames[] = {
    {kFlagQtAging, "/C"},     {kFlagNoCheck, "/X"},     {kFlagUpdateMe, "/ME"},   {kFlagAllFlags, "/ALL"},
    {kFlagUpdateGbe, "/GBE"}, {kFlagBurnHole, "/HOLE"}, {kFlagQelOption, "/QEL"},
};
const size_t kFlagNameCount = sizeof kFlagNames / sizeof kFlagNames[0];

}  // namespace tool
