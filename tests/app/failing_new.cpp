// Test support: replaces the array allocation forms so that one size can fail.
// They forward to the scalar forms, so that every new and delete stay paired
// under the sanitizers.
#include "failing_new.h"

#include <new>

namespace {
std::size_t gFailingSize = 0;  // 0: nothing fails
int gFailures = 0;
}  // namespace

FailingArrayAllocation::FailingArrayAllocation(std::size_t size) {
    gFailingSize = size;
    gFailures = 0;
}
FailingArrayAllocation::~FailingArrayAllocation() { gFailingSize = 0; }
int FailingArrayAllocation::Failures() const { return gFailures; }

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    if (gFailingSize != 0 && size == gFailingSize) {
        ++gFailures;
        return nullptr;
    }
    return ::operator new(size, tag);
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }
