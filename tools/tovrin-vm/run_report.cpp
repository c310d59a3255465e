// The JSON summary of a run.
#include "run_report.h"

#include <stdio.h>
#include <zlib.h>

#include <sstream>

#include "app/flash_request.h"
#include "text/le.h"

namespace {

// The option each flag bit stands for, as the utility sets them.
struct FlagOption {
    uint16_t bit;
    const char* option;
};
const FlagOption kFlagOptions[] = {{kFlagQtAging, "/C"},   {kFlagNoCheck, "/X"},    {kFlagUpdateMe, "/ME"},
                                   {kFlagAllFlags, "/ALL"}, {kFlagUpdateGbe, "/GBE"}, {kFlagBurnHole, "/HOLE"},
                                   {kFlagQelOption, "/QEL"}};

std::string Json(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    char pair[3];
    for (uint8_t b : bytes) {
        snprintf(pair, sizeof pair, "%02X", b);
        out += pair;
    }
    return out;
}

// Size and CRC-32 of the whole file; false when it cannot be read.
bool SizeAndCrc(const std::string& path, uint64_t& size, uint32_t& crc) {
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    uLong sum = crc32(0L, Z_NULL, 0);
    size = 0;
    unsigned char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) {
        sum = crc32(sum, chunk, static_cast<uInt>(n));
        size += n;
    }
    bool ok = ferror(file) == 0;
    fclose(file);
    crc = static_cast<uint32_t>(sum);
    return ok;
}

void Dosrom(std::ostream& out, const RunSummary& s) {
    uint64_t size = 0;
    uint32_t crc = 0;
    if (!s.dosromWritten || !SizeAndCrc(s.dosromHost, size, crc)) {
        out << "null";
        return;
    }
    char crcText[16];
    snprintf(crcText, sizeof crcText, "%08X", crc);
    out << "{\"path\": " << Json(s.dosromHost) << ", \"dos_path\": " << Json(s.dosromDos) << ", \"size\": " << size
        << ", \"crc32\": " << Json(crcText) << "}";
}

// The request's fields; a record too short for its header gives its bytes only.
void Request(std::ostream& out, const std::vector<uint8_t>& data) {
    out << "{\"data\": " << Json(Hex(data));
    if (data.size() >= kFlashRequestHeaderSize) {
        const uint16_t flags = GetLe16(data.data(), kFlashRequestFlagsOffset);
        out << ", \"version\": " << static_cast<int>(data[kFlashRequestVersionOffset]) << ", \"flags\": " << flags
            << ", \"options\": [";
        bool first = true;
        for (const FlagOption& f : kFlagOptions) {
            if ((flags & f.bit) == 0) continue;
            out << (first ? "" : ", ") << Json(f.option);
            first = false;
        }
        std::string path;
        for (size_t i = kFlashRequestPathOffset; i + 1 < data.size(); i += 2) {
            const uint16_t unit = GetLe16(data.data(), static_cast<uint32_t>(i));
            path += unit < 0x100 ? static_cast<char>(unit) : '?';
        }
        out << "], \"total_size\": " << static_cast<int>(data[kFlashRequestTotalSizeOffset])
            << ", \"image_offset\": " << GetLe32(data.data(), kFlashRequestImageOffsetOffset)
            << ", \"reserved\": " << static_cast<int>(data[kFlashRequestReservedOffset]) << ", \"path\": " << Json(path);
    }
    out << "}";
}

}  // namespace

FileStamp StampOf(const std::string& path) {
    FileStamp stamp;
    stamp.exists = stat(path.c_str(), &stamp.st) == 0;
    return stamp;
}

bool WrittenSince(const FileStamp& before, const FileStamp& after) {
    if (!after.exists) return false;
    if (!before.exists) return true;
    const struct stat& a = before.st;
    const struct stat& b = after.st;
    return a.st_dev != b.st_dev || a.st_ino != b.st_ino || a.st_size != b.st_size ||
           a.st_mtim.tv_sec != b.st_mtim.tv_sec || a.st_mtim.tv_nsec != b.st_mtim.tv_nsec ||
           a.st_ctim.tv_sec != b.st_ctim.tv_sec || a.st_ctim.tv_nsec != b.st_ctim.tv_nsec;
}

std::string ReportText(const RunSummary& s) {
    std::ostringstream out;
    out << "{\n  \"program\": " << Json(s.program) << ",\n  \"ended\": " << Json(s.ended)
        << ",\n  \"status\": " << s.status << ",\n  \"operations\": " << s.operations << ",\n  \"machine_fault\": ";
    if (s.fault.empty())
        out << "null";
    else
        out << Json(s.fault);
    out << ",\n  \"power_cut\": ";
    if (s.cutCause.empty())
        out << "null";
    else
        out << "{\"after_operation\": " << s.operations << ", \"cause\": " << Json(s.cutCause) << "}";
    out << ",\n  \"nvram_saved\": " << (s.nvramSaved ? "true" : "false") << ",\n  \"dosrom\": ";
    Dosrom(out, s);
    out << ",\n  \"request\": ";
    if (s.request)
        Request(out, *s.request);
    else
        out << "null";
    out << "\n}\n";
    return out.str();
}
