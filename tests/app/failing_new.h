// Test support: array allocations of one size can be made to fail.
#ifndef TOVRIN_TESTS_APP_FAILING_NEW_H
#define TOVRIN_TESTS_APP_FAILING_NEW_H

#include <cstddef>

// While one lives, new (std::nothrow) T[n] of exactly `size` bytes yields null.
class FailingArrayAllocation {
public:
    explicit FailingArrayAllocation(std::size_t size);
    ~FailingArrayAllocation();
    FailingArrayAllocation(const FailingArrayAllocation&) = delete;
    FailingArrayAllocation& operator=(const FailingArrayAllocation&) = delete;
    // How many allocations failed.
    int Failures() const;
};

// While one lives, new (std::nothrow) T of exactly `size` bytes yields null.
class FailingObjectAllocation {
public:
    explicit FailingObjectAllocation(std::size_t size);
    ~FailingObjectAllocation();
    FailingObjectAllocation(const FailingObjectAllocation&) = delete;
    FailingObjectAllocation& operator=(const FailingObjectAllocation&) = delete;
    // How many allocations failed.
    int Failures() const;
};

#endif
