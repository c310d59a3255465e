// The failure report of FUZZ_CHECK.
#include <stdio.h>
#include <stdlib.h>

#include "tests/fuzz/fuzz_input.h"

void FuzzPropertyFailed(const char* what, const char* file, int line) {
    fprintf(stderr, "fuzz property failed: %s (%s:%d)\n", what, file, line);
    abort();
}
