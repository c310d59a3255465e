// Reading a fuzzer's input as a stream of small values; past the end every
// read gives zeros, so a target never runs off its input.
#ifndef TOVRIN_TESTS_FUZZ_FUZZ_INPUT_H
#define TOVRIN_TESTS_FUZZ_FUZZ_INPUT_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// A target's own model of the code under test: left out of the coverage
// that steers the fuzzer (its branches are nothing to explore) and of the
// comparison hooks, which would otherwise run at every byte of a scan.
#define FUZZ_MODEL __attribute__((no_sanitize("coverage")))

// The reader is left out of the coverage as a model is: its branches follow
// the input's layout, not the code under test.
class FuzzInput {
public:
    FuzzInput(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    FUZZ_MODEL bool Empty() const { return at_ >= size_; }
    FUZZ_MODEL size_t Remaining() const { return at_ < size_ ? size_ - at_ : 0; }

    FUZZ_MODEL uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
    FUZZ_MODEL uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    FUZZ_MODEL uint32_t U32() { return static_cast<uint32_t>(U16()) | (static_cast<uint32_t>(U16()) << 16); }

    // Up to `count` bytes, fewer at the end of the input.
    FUZZ_MODEL std::vector<uint8_t> Bytes(size_t count) {
        if (count > Remaining()) count = Remaining();
        std::vector<uint8_t> bytes(data_ + at_, data_ + at_ + count);
        at_ += count;
        return bytes;
    }
    // Up to `count` bytes, fewer at the end of the input, as a view of the
    // input itself (valid while it is).
    struct Span {
        const uint8_t* data;
        size_t size;
    };
    FUZZ_MODEL Span View(size_t count) {
        if (count > Remaining()) count = Remaining();
        Span span = {data_ + at_, count};
        at_ += count;
        return span;
    }
    // A length byte, then that many bytes as text (NUL bytes kept).
    FUZZ_MODEL std::string ShortText() {
        std::vector<uint8_t> bytes = Bytes(U8());
        return std::string(bytes.begin(), bytes.end());
    }
    // Everything up to the next NUL (which is consumed) or the end.
    FUZZ_MODEL std::string TextToNul() {
        std::string text;
        while (at_ < size_ && data_[at_] != 0) text.push_back(static_cast<char>(data_[at_++]));
        if (at_ < size_) ++at_;
        return text;
    }
    FUZZ_MODEL std::vector<uint8_t> Rest() { return Bytes(Remaining()); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// Ends the run with a message that libFuzzer reports as a crash: a property
// of the code under test does not hold.
[[noreturn]] void FuzzPropertyFailed(const char* what, const char* file, int line);
#define FUZZ_CHECK(condition)                                                 \
    do {                                                                      \
        if (!(condition)) FuzzPropertyFailed(#condition, __FILE__, __LINE__); \
    } while (0)

#endif
