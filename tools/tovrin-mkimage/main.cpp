// tovrin-mkimage: makes a sample flash image that carries one identity record,
// for the demo, the tests and users' dry runs on the virtual board.
#include <ctype.h>
#include <stdint.h>
#include <string.h>

#include <cstdio>
#include <string>
#include <vector>

#include "firmware/bios_id_record.h"
#include "tools/common/cli.h"
#include "tools/common/streams.h"
#include "tools/common/tool_common.h"

namespace {

constexpr uint32_t kDefaultSize = 8u << 20;        // an 8 MB SPI flash image
constexpr uint32_t kDefaultRecordOffset = 0x1000;  // when the image is large enough

// "8M", "512K", "1G", "0x10000", "1048576", at most `max`. False with the reason
// after "OPTION: ".
bool ParseSize(const std::string& text, uint64_t max, uint64_t& size, std::string& why) {
    why.clear();
    uint64_t scale = 1;
    std::string digits = text;
    char last = digits.empty() ? 0 : digits.back();
    if (last == 'K' || last == 'k') scale = 1024;
    if (last == 'M' || last == 'm') scale = 1024 * 1024;
    if (last == 'G' || last == 'g') scale = 1024 * 1024 * 1024;
    if (scale != 1) digits.pop_back();
    uint64_t value = 0;
    if (!tool::ParseNumber(digits, UINT64_MAX, value, why) && why.rfind("at most", 0) != 0) {
        why = text + " is not a size (bytes, or with K, M or G; 0x for hex)";
        return false;
    }
    if (!why.empty() || value > max / scale) {
        why = "at most " + std::to_string(max);
        return false;
    }
    size = value * scale;
    return true;
}

// "1.70": major 1, minor 70, as the utility shows versions: MAJOR (0-255) and
// exactly two digits after the dot, so "1.7" is no version (1.07 or 1.70?).
bool ParseVersion(const std::string& text, uint8_t& major, uint8_t& minor) {
    unsigned a = 0, b = 0;
    char tail = 0;
    size_t dot = text.find('.');
    if (dot == std::string::npos || text.size() - dot - 1 != 2 || !isdigit(static_cast<unsigned char>(text[0])))
        return false;
    if (sscanf(text.c_str(), "%u.%u%c", &a, &b, &tail) != 2 || a > 255) return false;
    if (!isdigit(static_cast<unsigned char>(text[dot + 1])) || !isdigit(static_cast<unsigned char>(text[dot + 2])))
        return false;
    major = static_cast<uint8_t>(a);
    minor = static_cast<uint8_t>(b);
    return true;
}

bool IsLeapYear(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// "YYYY/MM/DD", a day that exists.
bool ParseDate(const std::string& text, uint16_t& year, uint8_t& month, uint8_t& day) {
    static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    unsigned y = 0, m = 0, d = 0;
    char tail = 0;
    if (sscanf(text.c_str(), "%u/%u/%u%c", &y, &m, &d, &tail) != 3 || y > 0xFFFF || m < 1 || m > 12 || d < 1)
        return false;
    if (d > kDays[m - 1] + (m == 2 && IsLeapYear(y) ? 1 : 0)) return false;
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

constexpr const char* kName = "tovrin-mkimage";

int Fail(const std::string& message) { return tool::Fail(kName, message); }

const char* const kHelp =
    "Usage: tovrin-mkimage -o IMAGE [OPTION]...\n"
    "  or:  tovrin-mkimage --help | --version\n"
    "\n"
    "Makes a sample flash image: a deterministic filler with one 64-byte identity\n"
    "record. The defaults match the default virtual board (TVR-B450 GAMING, P1.70,\n"
    "accepts 1.50 and up). IMAGE is written whole or not at all.\n"
    "\n"
    "Options:\n"
    "  -o, --output FILE          the image file to write (- for standard output)\n"
    "      --size SIZE            image size in bytes; K, M and G suffixes, 0x for\n"
    "                             hex (default 8M; at most 4294967295 bytes)\n"
    "      --model NAME           model name, up to 32 characters\n"
    "                             (default \"TVR-B450 GAMING\")\n"
    "      --image-version M.MM   image version, MAJOR.MM with two digits after the\n"
    "                             dot as the utility shows it (default 1.70);\n"
    "                             --version M.MM is the same option\n"
    "      --min-version M.MM     lowest version the image accepts (default 1.50)\n"
    "      --phase C              one-character phase code (default P)\n"
    "      --revision C           one-character revision; \"\" stores 0 (default 0)\n"
    "      --date YYYY/MM/DD      build date, a day that exists (default 2021/03/03)\n"
    "      --tag TAG              build tag, up to 5 characters (default AB12C)\n"
    "      --record-offset OFFSET\n"
    "                             where the record goes (default 0x1000, or 0 in an\n"
    "                             image smaller than 0x1040)\n"
    "      --seed N               seed of the filler (default 1)\n"
    "      --no-record            write the filler only\n"
    "      --bad-checksum         store a record whose bytes do not sum to 0\n"
    "  -h, --help                 print this text and exit\n"
    "      --version              (alone) print the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0  the image was written\n"
    "  2  a bad option or value, or an IMAGE that cannot be written (the reason\n"
    "     on standard error)\n";

}  // namespace

int main(int argc, char** argv) {
    if (tool::AsksForHelp(argc, argv)) return tool::PrintHelp(kName, kHelp);
    // "--version" alone is the tool's version; with a value it is the image's.
    if (argc == 2 && strcmp(argv[1], "--version") == 0) return tool::PrintVersion(kName);
    for (int i = 1; i < argc && strcmp(argv[i], "--") != 0; ++i) {
        if (strcmp(argv[i], "--version") == 0 && (i + 1 == argc || argv[i + 1][0] == '-')) {
            return Fail(
                "--version: with other options it takes the image version MAJOR.MM; --version alone "
                "prints the tool's version");
        }
    }
    CLI::App app{"", kName};
    app.set_help_flag();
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
    std::string seedText = "1";
    bool noRecord = false;
    bool badChecksum = false;
    app.add_option("-o,--output", output)->required();
    app.add_option("--size", sizeText);
    app.add_option("--model", model);
    app.add_option("--image-version,--version", versionText);
    app.add_option("--min-version", minVersionText);
    app.add_option("--phase", phase);
    app.add_option("--revision", revision);
    app.add_option("--date", dateText);
    app.add_option("--tag", tag);
    app.add_option("--record-offset", offsetText);
    app.add_option("--seed", seedText);
    app.add_flag("--no-record", noRecord);
    app.add_flag("--bad-checksum", badChecksum);
    int status = 0;
    if (!tool::Parse(app, kName, argc, argv, status)) return status;
    std::string why;
    if (!tool::CheckOutput(output, why)) return Fail(output + ": " + why);

    uint64_t size = 0;
    if (!ParseSize(sizeText, 0xFFFFFFFFull, size, why)) return Fail("--size: " + why);
    uint64_t seed = 1;
    if (!tool::ParseNumber(seedText, 0xFFFFFFFFull, seed, why)) return Fail("--seed: " + why);
    // The record, layout version 2, every field then set from the options.
    BiosIdRecord record{};
    memcpy(record.signature, kBiosIdSignature, kBiosIdSignatureSize);
    record.version = 2;
    record.size = static_cast<uint8_t>(kBiosIdRecordSize);
    if (model.size() > kModelNameSize) return Fail("--model is longer than 32 characters");
    memcpy(record.modelName, model.data(), model.size());
    if (phase.size() != 1) return Fail("--phase must be one character");
    record.phaseCode = static_cast<uint8_t>(phase[0]);
    if (!ParseVersion(versionText, record.majorVersion, record.minorVersion)) {
        return Fail("bad --image-version " + versionText + ": give MAJOR.MM, two digits after the dot (1.07, 1.70)");
    }
    if (!ParseVersion(minVersionText, record.minMajor, record.minMinor)) {
        return Fail("bad --min-version " + minVersionText + ": give MAJOR.MM, two digits after the dot (1.07, 1.50)");
    }
    if (revision.size() > 1) return Fail("--revision must be one character or empty");
    record.revision = revision.empty() ? 0 : static_cast<uint8_t>(revision[0]);
    if (!ParseDate(dateText, record.year, record.month, record.day))
        return Fail("bad --date " + dateText + ": give YYYY/MM/DD, a day that exists");
    if (tag.size() > kTagSize) return Fail("--tag is longer than 5 characters");
    memset(record.tag, 0, kTagSize);
    memcpy(record.tag, tag.data(), tag.size());
    record.SetCheckSum();
    if (badChecksum) record.checkSum = static_cast<uint8_t>(record.checkSum + 1);

    uint64_t offset = size >= kDefaultRecordOffset + kBiosIdRecordSize ? kDefaultRecordOffset : 0;
    if (!offsetText.empty() && !ParseSize(offsetText, 0xFFFFFFFFull, offset, why)) {
        return Fail("--record-offset: " + why);
    }
    if (!noRecord && offset + kBiosIdRecordSize > size) return Fail("the record does not fit in the image");

    std::vector<uint8_t> image(size);
    Fill(image, static_cast<uint32_t>(seed));
    if (!noRecord) record.Pack(image.data() + offset);

    if (!tool::WriteOutput(output, {&image}, why)) return Fail(tool::OutputName(output) + ": " + why);
    return tool::FinishStdout(kName, 0);
}
