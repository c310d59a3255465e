// Test support: the next few nothrow allocations of the system code fail.
#ifndef TOVRIN_TESTS_PERF_FAILING_ALLOCATIONS_H
#define TOVRIN_TESTS_PERF_FAILING_ALLOCATIONS_H

// While one lives, the next `count` nothrow allocations yield null.
class FailingAllocations {
public:
    explicit FailingAllocations(int count);
    ~FailingAllocations();
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
    // How many have failed so far.
    int Failed() const;
};

#endif
