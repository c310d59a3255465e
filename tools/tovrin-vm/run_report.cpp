// The JSON summary of a run.
#include "run_report.h"

#include <stdio.h>
#include <zlib.h>

#include <sstream>

#include "tools/common/request_view.h"
#include "tools/common/text_forms.h"

namespace {

using tool::JsonString;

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
    out << "{\"path\": " << JsonString(s.dosromHost) << ", \"dos_path\": " << JsonString(s.dosromDos)
        << ", \"size\": " << size << ", \"crc32\": " << JsonString(crcText) << "}";
}

// The request's fields; a record too short for its header gives its bytes only.
void Request(std::ostream& out, const std::vector<uint8_t>& data) {
    out << "{\"data\": " << JsonString(tool::HexBytes(data, data.size()));
    tool::FlashRequestView r;
    std::vector<std::string> problems;
    if (tool::DecodeFlashRequest(data, r, problems)) {
        out << ", \"version\": " << static_cast<int>(r.version) << ", \"flags\": " << r.flags << ", \"options\": [";
        for (size_t i = 0; i < r.options.size(); ++i) out << (i ? ", " : "") << JsonString(r.options[i]);
        out << "], \"total_size\": " << static_cast<int>(r.totalSize) << ", \"image_offset\": " << r.imageOffset
            << ", \"reserved\": " << static_cast<int>(r.reserved) << ", \"path\": " << JsonString(r.path);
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
    out << "{\n  \"program\": " << JsonString(s.program) << ",\n  \"ended\": " << JsonString(s.ended)
        << ",\n  \"status\": " << s.status << ",\n  \"operations\": " << s.operations << ",\n  \"machine_fault\": ";
    if (s.fault.empty())
        out << "null";
    else
        out << JsonString(s.fault);
    out << ",\n  \"power_cut\": ";
    if (s.cutCause.empty())
        out << "null";
    else
        out << "{\"after_operation\": " << s.operations << ", \"cause\": " << JsonString(s.cutCause) << "}";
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
