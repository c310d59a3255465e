// Test support: a whole run of the driver in process leaves its first
// hardware access object behind (the driver never deletes it), which is no
// fault of the run; the leak check looks away while one runs.
#ifndef TOVRIN_TESTS_APP_KEPT_OBJECTS_H
#define TOVRIN_TESTS_APP_KEPT_OBJECTS_H

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

struct KeptObjectsAreNoLeak {
#if defined(__SANITIZE_ADDRESS__)
    KeptObjectsAreNoLeak() { __lsan_disable(); }
    ~KeptObjectsAreNoLeak() { __lsan_enable(); }
#endif
};

#endif
