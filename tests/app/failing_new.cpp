// Test support: replaces the nothrow allocation forms so that one size can fail.
// They forward to the ordinary scalar form, so that every new and delete stay
// paired under the sanitizers.
#include "failing_new.h"

#include <new>

namespace {
std::size_t gFailingSize = 0;  // 0: nothing fails
int gFailures = 0;
std::size_t gFailingObjectSize = 0;  // 0: nothing fails
int gObjectFailures = 0;

// The ordinary scalar form, which the system code never uses.
void* Allocate(std::size_t size) noexcept {
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
}  // namespace

FailingArrayAllocation::FailingArrayAllocation(std::size_t size) {
    gFailingSize = size;
    gFailures = 0;
}
FailingArrayAllocation::~FailingArrayAllocation() { gFailingSize = 0; }
int FailingArrayAllocation::Failures() const { return gFailures; }

FailingObjectAllocation::FailingObjectAllocation(std::size_t size) {
    gFailingObjectSize = size;
    gObjectFailures = 0;
}
FailingObjectAllocation::~FailingObjectAllocation() { gFailingObjectSize = 0; }
int FailingObjectAllocation::Failures() const { return gObjectFailures; }

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (gFailingObjectSize != 0 && size == gFailingObjectSize) {
        ++gObjectFailures;
        return nullptr;
    }
    return Allocate(size);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (gFailingSize != 0 && size == gFailingSize) {
        ++gFailures;
        return nullptr;
    }
    return Allocate(size);
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }
