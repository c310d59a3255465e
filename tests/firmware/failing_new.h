// Test support: makes one chosen nothrow allocation of the system code fail.
#ifndef TOVRIN_TESTS_FIRMWARE_FAILING_NEW_H
#define TOVRIN_TESTS_FIRMWARE_FAILING_NEW_H

// The allocation with this 0-based number (counted from the call) fails;
// every other one succeeds.
void FailNothrowAllocation(int number);
// No allocation fails any more. True when the chosen one was reached.
bool StopFailingAllocations();

// RAII form for one scope.
class FailingAllocation {
public:
    explicit FailingAllocation(int number) { FailNothrowAllocation(number); }
    ~FailingAllocation() { StopFailingAllocations(); }
    bool Reached() const;
};

#endif
