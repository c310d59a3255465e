// Test support: replaces the nothrow allocation forms so that the next few
// fail. They forward to the ordinary forms, which the system code never
// uses, so that new and delete stay matched under the sanitizers.
#include "tests/perf/failing_allocations.h"

#include <new>

namespace {
int gToFail = 0;
int gFailed = 0;

bool ThisOneFails() {
    if (gToFail == 0) return false;
    --gToFail;
    ++gFailed;
    return true;
}
}  // namespace

FailingAllocations::FailingAllocations(int count) {
    gToFail = count;
    gFailed = 0;
}

FailingAllocations::~FailingAllocations() { gToFail = 0; }

int FailingAllocations::Failed() const { return gFailed; }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (ThisOneFails()) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (ThisOneFails()) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
