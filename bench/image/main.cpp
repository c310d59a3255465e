// tovrin-bench-image: writes the benchmarks' flash image (bench_image.h).
//   tovrin-bench-image SIZE_MB OUTPUT
#include <stdio.h>
#include <stdlib.h>

#include "bench/image/bench_image.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: tovrin-bench-image SIZE_MB OUTPUT\n");
        return 2;
    }
    long megabytes = strtol(argv[1], nullptr, 10);
    if (megabytes < 2 || megabytes > 2048) {
        fprintf(stderr, "tovrin-bench-image: SIZE_MB must be 2 to 2048\n");
        return 2;
    }
    uint32_t size = static_cast<uint32_t>(megabytes) * benchimage::kMegabyte;
    std::vector<uint8_t> image = benchimage::Make(size);
    FILE* out = fopen(argv[2], "wb");
    if (out == nullptr || fwrite(image.data(), 1, size, out) != size || fclose(out) != 0) {
        fprintf(stderr, "tovrin-bench-image: cannot write %s\n", argv[2]);
        return 2;
    }
    return 0;
}
