// CopyFileContents as its stream calls show it: reads and writes of 8000h
// bytes with only the last one shorter, the bytes unchanged, and a short
// read reported as a failure before its chunk is written.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "app/staging.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The test links with fread and fwrite wrapped (see CMakeLists.txt): the
// requests the copy makes on the watched streams are noted as made.
FILE* gWatchedSource = nullptr;
FILE* gWatchedDestination = nullptr;
std::vector<size_t> gReads;
std::vector<size_t> gWrites;

}  // namespace

extern "C" size_t __real_fread(void* buffer, size_t size, size_t count, FILE* file);
extern "C" size_t __real_fwrite(const void* buffer, size_t size, size_t count, FILE* file);

extern "C" size_t __wrap_fread(void* buffer, size_t size, size_t count, FILE* file) {
    if (file == gWatchedSource) gReads.push_back(size * count);
    return __real_fread(buffer, size, count, file);
}

extern "C" size_t __wrap_fwrite(const void* buffer, size_t size, size_t count, FILE* file) {
    if (file == gWatchedDestination) gWrites.push_back(size * count);
    return __real_fwrite(buffer, size, count, file);
}

namespace {

Bytes Pattern(size_t size) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    return b;
}

// A source file holding `bytes` and an empty destination, both watched.
class Streams {
public:
    explicit Streams(const Bytes& bytes) : source_(tmpfile()), destination_(tmpfile()) {
        if (source_ != nullptr && !bytes.empty()) __real_fwrite(bytes.data(), 1, bytes.size(), source_);
        gWatchedSource = source_;
        gWatchedDestination = destination_;
        gReads.clear();
        gWrites.clear();
    }
    ~Streams() {
        gWatchedSource = nullptr;
        gWatchedDestination = nullptr;
        if (source_ != nullptr) fclose(source_);
        if (destination_ != nullptr) fclose(destination_);
    }
    Streams(const Streams&) = delete;
    Streams& operator=(const Streams&) = delete;

    FILE* Source() const { return source_; }
    FILE* Destination() const { return destination_; }
    Bytes Written() const {
        fflush(destination_);
        fseek(destination_, 0, SEEK_END);
        Bytes bytes(static_cast<size_t>(ftell(destination_)));
        fseek(destination_, 0, SEEK_SET);
        if (!bytes.empty()) {
            EXPECT_EQ(__real_fread(bytes.data(), 1, bytes.size(), destination_), bytes.size());
        }
        return bytes;
    }

private:
    FILE* source_;
    FILE* destination_;
};

struct ChunkCase {
    uint32_t size;
    std::vector<size_t> chunks;
};

class CopyChunks : public testing::TestWithParam<ChunkCase> {};

TEST_P(CopyChunks, ReadsAndWritesWholeChunksThenTheRest) {
    const ChunkCase& c = GetParam();
    const Bytes bytes = Pattern(c.size);
    Streams streams(bytes);
    ASSERT_NE(streams.Source(), nullptr);
    ASSERT_NE(streams.Destination(), nullptr);
    // the source stands at its end: the copy starts from the beginning
    EXPECT_TRUE(CopyFileContents(streams.Source(), streams.Destination(), c.size));
    EXPECT_EQ(gReads, c.chunks);
    EXPECT_EQ(gWrites, c.chunks);
    EXPECT_EQ(streams.Written(), bytes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CopyChunks,
                         testing::Values(ChunkCase{0, {}}, ChunkCase{1, {1}}, ChunkCase{0x7FFF, {0x7FFF}},
                                         ChunkCase{0x8000, {0x8000}}, ChunkCase{0x8001, {0x8000, 1}},
                                         ChunkCase{0x18003, {0x8000, 0x8000, 0x8000, 3}}));

TEST(CopyFailures, AShortReadStopsTheCopyBeforeItsChunkIsWritten) {
    const Bytes bytes = Pattern(0x8000 + 100);
    Streams streams(bytes);
    ASSERT_NE(streams.Source(), nullptr);
    ASSERT_NE(streams.Destination(), nullptr);
    EXPECT_FALSE(CopyFileContents(streams.Source(), streams.Destination(), 0x18000));
    EXPECT_EQ(gReads, std::vector<size_t>({0x8000, 0x8000}));
    EXPECT_EQ(gWrites, std::vector<size_t>({0x8000}));
    EXPECT_EQ(streams.Written(), Bytes(bytes.begin(), bytes.begin() + 0x8000));
}

}  // namespace
