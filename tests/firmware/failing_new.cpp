// Test support: replaces the nothrow allocation forms so one of them can fail.
// They forward to the ordinary forms, which the system code never uses, so
// that every pair of new and delete stays matched under the sanitizers.
#include "failing_new.h"

#include <cstdlib>
#include <new>

namespace {
int gCountdown = -1;  // -1: nothing fails
bool gReached = false;

bool ThisOneFails() {
    if (gCountdown < 0) {
        return false;
    }
    if (gCountdown-- == 0) {
        gReached = true;
        return true;
    }
    return false;
}
}  // namespace

void FailNothrowAllocation(int number) {
    gCountdown = number;
    gReached = false;
}

bool StopFailingAllocations() {
    gCountdown = -1;
    return gReached;
}

bool FailingAllocation::Reached() const { return gReached; }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (ThisOneFails()) {
        return nullptr;
    }
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (ThisOneFails()) {
        return nullptr;
    }
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
