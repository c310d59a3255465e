// tovrin-mkimage: makes a sample flash image that carries one identity record,
// for the demo, the tests and users' dry runs on the virtual board.
#include <stdint.h>
#include <string.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "firmware/bios_id_record.h"
#include "tools/cli_options.h"
#include "tools/tovrin-mkimage/sample_record.h"

namespace {

constexpr uint32_t kDefaultSize = 8u << 20;       // an 8 MB SPI flash image
constexpr uint32_t kDefaultRecordOffset = 0x1000;  // when the image is large enough

// "8M", "512K", "0x10000", "1048576".
bool ParseSize(const std::string& text, uint64_t& size) {
    if (text.empty()) return false;
    uint64_t scale = 1;
    std::string digits = text;
    char last = digits.back();
    if (last == 'K' || last == 'k') scale = 1024;
    if (last == 'M' || last == 'm') scale = 1024 * 1024;
    if (scale != 1) digits.pop_back();
    if (digits.empty()) return false;
    char* end = nullptr;
    unsigned long long value = strtoull(digits.c_str(), &end, 0);
    if (end == nullptr || *end != 0) return false;
    size = value * scale;
    return true;
}

// "1.70": major 1, minor 70 (each 0-255, in decimal).
bool ParseVersion(const std::string& text, uint8_t& major, uint8_t& minor) {
    unsigned a = 0, b = 0;
    char tail = 0;
    if (sscanf(text.c_str(), "%u.%u%c", &a, &b, &tail) != 2 || a > 255 || b > 255) return false;
    major = static_cast<uint8_t>(a);
    minor = static_cast<uint8_t>(b);
    return true;
}

bool ParseDate(const std::string& text, uint16_t& year, uint8_t& month, uint8_t& day) {
    unsigned y = 0, m = 0, d = 0;
    char tail = 0;
    if (sscanf(text.c_str(), "%u/%u/%u%c", &y, &m, &d, &tail) != 3 || y > 0xFFFF || m > 255 || d > 255) return false;
    year = static_cast<uint16_t>(y);
    month = static_cast<uint8_t>(m);
    day = static_cast<uint8_t>(d);
    return true;
}

// The filler: a xorshift stream, the same for the same seed.
void Fill(std::vector<uint8_t>& image, uint32_t seed) {
    uint32_t x = seed != 0 ? seed : 1;
    for (uint8_t& b : image) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<uint8_t>(x >> 24);
    }
}

int Fail(const std::string& message) {
    std::cerr << "tovrin-mkimage: " << message << "\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Makes a sample flash image: a deterministic filler with one identity record.\n"
        "The defaults match the default virtual board (TVR-B450 GAMING, P1.70, accepts 1.50 and up).",
        "tovrin-mkimage"};
    std::string output;
    std::string sizeText = "8M";
    std::string model = "TVR-B450 GAMING";
    std::string versionText = "1.70";
    std::string minVersionText = "1.50";
    std::string phase = "P";
    std::string revision = "0";
    std::string dateText = "2021/03/03";
    std::string tag = "AB12C";
    std::string offsetText;
    uint32_t seed = 1;
    bool noRecord = false;
    bool badChecksum = false;
    app.add_option("-o,--output", output, "the image file to write")->required();
    app.add_option("--size", sizeText, "image size in bytes; K and M suffixes, 0x for hex (default 8M)");
    app.add_option("--model", model, "model name, up to 32 characters (default \"TVR-B450 GAMING\")");
    app.add_option("--version", versionText, "image version MAJOR.MINOR (default 1.70)");
    app.add_option("--min-version", minVersionText, "lowest version the image accepts, MAJOR.MINOR (default 1.50)");
    app.add_option("--phase", phase, "one-character phase code (default P)");
    app.add_option("--revision", revision, "one-character revision; \"\" stores 0 (default 0)");
    app.add_option("--date", dateText, "build date YYYY/MM/DD (default 2021/03/03)");
    app.add_option("--tag", tag, "build tag, up to 5 characters (default AB12C)");
    app.add_option("--record-offset", offsetText,
                   "where the record goes (default 0x1000, or 0 in an image smaller than 0x1040)");
    app.add_option("--seed", seed, "seed of the filler (default 1)");
    app.add_flag("--no-record", noRecord, "write the filler only");
    app.add_flag("--bad-checksum", badChecksum, "store a record whose bytes do not sum to 0");
    int status = 0;
    if (!ParseToolOptions(app, argc, argv, status)) return status;

    uint64_t size = 0;
    if (!ParseSize(sizeText, size) || size > 0xFFFFFFFFull) return Fail("bad --size: " + sizeText);
    // The sample record, every field then set from the options.
    BiosIdRecord record = SampleIdRecord("");
    if (model.size() > kModelNameSize) return Fail("--model is longer than 32 characters");
    memcpy(record.modelName, model.data(), model.size());
    if (phase.size() != 1) return Fail("--phase must be one character");
    record.phaseCode = static_cast<uint8_t>(phase[0]);
    if (!ParseVersion(versionText, record.majorVersion, record.minorVersion)) {
        return Fail("bad --version: " + versionText);
    }
    if (!ParseVersion(minVersionText, record.minMajor, record.minMinor)) {
        return Fail("bad --min-version: " + minVersionText);
    }
    if (revision.size() > 1) return Fail("--revision must be one character or empty");
    record.revision = revision.empty() ? 0 : static_cast<uint8_t>(revision[0]);
    if (!ParseDate(dateText, record.year, record.month, record.day)) return Fail("bad --date: " + dateText);
    if (tag.size() > kTagSize) return Fail("--tag is longer than 5 characters");
    memset(record.tag, 0, kTagSize);
    memcpy(record.tag, tag.data(), tag.size());
    record.SetCheckSum();
    if (badChecksum) record.checkSum = static_cast<uint8_t>(record.checkSum + 1);

    uint64_t offset = size >= kDefaultRecordOffset + kBiosIdRecordSize ? kDefaultRecordOffset : 0;
    if (!offsetText.empty() && !ParseSize(offsetText, offset)) return Fail("bad --record-offset: " + offsetText);
    if (!noRecord && offset + kBiosIdRecordSize > size) return Fail("the record does not fit in the image");

    std::vector<uint8_t> image(size);
    Fill(image, seed);
    if (!noRecord) record.Pack(image.data() + offset);

    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    out.close();
    if (!out) {
        std::remove(output.c_str());
        return Fail("cannot write " + output);
    }
    return 0;
}
