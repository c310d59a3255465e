// Fuzz target: the MZ loader of the emulated PC (ParseMzImage and
// ApplyRelocations) on arbitrary files, checked against the header as a
// plain model reads it: a file is loaded only when its load image and
// relocation table lie inside it, the load image is the bytes between the
// header and the end of the last page, and relocating adds the load segment
// to each relocated word.
//
// Input: two bytes of load segment, then the file.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "tests/support/bytes.h"  // Le16At
#include "vboard/cpu/mz_image.h"

namespace {

using vboard::cpu::MzImage;

uint32_t Word(const std::vector<uint8_t>& b, size_t at) { return Le16At(&b[at]); }

// The load image's end in the file, or 0 when the header's page count is
// refused.
FUZZ_MODEL uint32_t ModelLoadEnd(const std::vector<uint8_t>& file) {
    uint32_t pages = Word(file, 4);
    uint32_t last = Word(file, 2);
    if (pages == 0 || last >= 512) return 0;
    return pages * 512 - (last == 0 ? 0 : 512 - last);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint16_t loadSegment = in.U16();
    const std::vector<uint8_t> file = in.Rest();

    MzImage mz;
    std::string error;
    const bool loaded = vboard::cpu::ParseMzImage(file, mz, error);
    if (!loaded) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(file.size() >= 28);
    FUZZ_CHECK(Word(file, 0) == 0x5A4D || Word(file, 0) == 0x4D5A);
    const uint32_t header = Word(file, 8) * 16;
    const uint32_t loadEnd = ModelLoadEnd(file);
    FUZZ_CHECK(loadEnd != 0 && header >= 28 && header <= loadEnd && loadEnd <= file.size());
    FUZZ_CHECK(mz.image == std::vector<uint8_t>(file.begin() + header, file.begin() + loadEnd));
    FUZZ_CHECK(mz.ImageParagraphs() == (loadEnd - header + 15) / 16);
    const uint32_t count = Word(file, 6);
    const uint32_t table = Word(file, 0x18);
    FUZZ_CHECK(mz.relocations.size() == count);
    FUZZ_CHECK(count == 0 || table + count * 4 <= header);
    FUZZ_CHECK(mz.ss == Word(file, 0x0E) && mz.sp == Word(file, 0x10));
    FUZZ_CHECK(mz.ip == Word(file, 0x14) && mz.cs == Word(file, 0x16));
    FUZZ_CHECK(mz.minExtraParagraphs == Word(file, 0x0A) && mz.maxExtraParagraphs == Word(file, 0x0C));

    // Relocated words get the load segment added once per entry naming them.
    std::vector<uint8_t> image = mz.image;
    std::vector<uint16_t> added(image.size(), 0);
    std::vector<bool> named(image.size(), false);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = Word(file, table + 4 * i);
        uint32_t segment = Word(file, table + 4 * i + 2);
        uint32_t at = segment * 16 + offset;
        FUZZ_CHECK(at + 2 <= image.size());
        added[at] = static_cast<uint16_t>(added[at] + loadSegment);
        named[at] = true;
    }
    vboard::cpu::ApplyRelocations(mz, loadSegment, image);
    // Overlapping entries make the result depend on their order; only words
    // that no other entry touches are checked.
    for (uint32_t at = 0; at + 1 < image.size(); ++at) {
        if (!named[at]) continue;
        bool alone = (at == 0 || !named[at - 1]) && !named[at + 1];
        if (!alone) continue;
        uint16_t expected = static_cast<uint16_t>(Word(mz.image, at) + added[at]);
        FUZZ_CHECK(Word(image, at) == expected);
    }
    return 0;
}
