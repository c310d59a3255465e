// The stored-request invariant: the DOSROM checks. Written from the record layouts alone, not from the utility's
// code, so that it can catch the utility's mistakes.
#include "tests/faults/request_invariant.h"

#include <dirent.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>

#include "tests/support/bytes.h"
#include "tests/support/file_io.h"  // ReadWhole
#include "tests/support/nvram_file.h"

namespace {

constexpr size_t kTrailerSize = layout::kPackTrailer;

InvariantReport Fail(InvariantReport report, const std::string& failure) {
    report.holds = false;
    report.failure = failure;
    return report;
}

}  // namespace

bool HostPathOnDrive(const std::string& driveRoot, const std::string& dosPath, std::string& hostPath) {
    std::string path = dosPath;
    // The request carries no drive; should one be there, it is C: here.
    if (path.size() >= 2 && path[1] == ':') path = path.substr(2);
    // The path as spelt, when the drive holds it so (and the host would read
    // it part by part as below); else each folder is listed.
    const bool plain = !path.empty() && path.back() != '\\' && path.find("\\\\") == std::string::npos &&
                       path.find_first_of(std::string("/\0", 2)) == std::string::npos;
    if (plain) {
        std::string spelt = driveRoot;
        if (path.front() != '\\') spelt += '/';
        for (char c : path) spelt += c == '\\' ? '/' : c;
        struct stat st;
        if (stat(spelt.c_str(), &st) == 0) {
            hostPath = spelt;
            return true;
        }
    }
    std::string host = driveRoot;
    std::stringstream parts(path);
    std::string part;
    while (std::getline(parts, part, '\\')) {
        if (part.empty()) continue;
        DIR* dir = opendir(host.c_str());
        if (dir == nullptr) return false;
        std::string match;
        while (dirent* entry = readdir(dir)) {
            if (strcasecmp(entry->d_name, part.c_str()) == 0) {
                match = entry->d_name;
                break;
            }
        }
        closedir(dir);
        if (match.empty()) return false;
        host += "/" + match;
    }
    hostPath = host;
    return true;
}

InvariantReport CheckStoredRequest(const std::string& nvramPath, const std::string& driveRoot,
                                   const std::vector<KnownRequest>& known) {
    InvariantReport report;
    std::vector<NvramEntry> variables;
    std::string error;
    if (!ReadNvramFile(nvramPath, variables, error)) return Fail(report, "NVRAM file: " + error);

    const NvramEntry* request = nullptr;
    for (const NvramEntry& v : variables) {
        if (v.name != kRequestName) continue;
        if (request != nullptr) return Fail(report, "two QelZQUtility variables");
        request = &v;
    }
    if (request == nullptr) {
        report.holds = true;
        return report;
    }
    report.hasRequest = true;
    if (request->guid != kRequestGuidText) return Fail(report, "request GUID " + request->guid);
    if (request->attributes != static_cast<int64_t>(kRequestAttributes))
        return Fail(report, "request attributes " + std::to_string(request->attributes));
    return CheckRequestData(request->data, driveRoot, known);
}

InvariantReport CheckRequestData(const Bytes& data, const std::string& driveRoot,
                                 const std::vector<KnownRequest>& known) {
    InvariantReport report;
    report.hasRequest = true;
    std::string error;
    FlashRequestFields fields;
    if (!DecodeFlashRequest(data, fields, error)) return Fail(report, error);
    for (size_t i = 0; i < known.size(); ++i) {
        if (known[i].data == data) report.known = static_cast<int>(i);
    }
    if (report.known < 0) return Fail(report, "the stored request " + Hex(data) + " is none of the known ones");
    const KnownRequest& expected = known[static_cast<size_t>(report.known)];
    const std::string what = expected.what + " (" + fields.path + ")";

    std::string hostPath;
    if (!HostPathOnDrive(driveRoot, fields.path, hostPath)) return Fail(report, what + " names a missing file");
    Bytes file;
    struct stat st;
    if (stat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !ReadWhole(hostPath, file))
        return Fail(report, what + " names no readable file");
    if (file.size() < static_cast<size_t>(fields.imageOffset) + kTrailerSize)
        return Fail(report, what + ": the file of " + std::to_string(file.size()) + " bytes cannot hold an image at " +
                                std::to_string(fields.imageOffset) + " and a trailer");

    const uint8_t* trailer = &file[file.size() - kTrailerSize];
    if (memcmp(trailer, "#QelZQ12", 8) != 0) return Fail(report, what + ": the file does not end with a PackTrailer");
    if (trailer[8] != 0x01 || trailer[9] != 0x20) return Fail(report, what + ": trailer version or size is wrong");
    if (Le32At(trailer + 10) != fields.imageOffset)
        return Fail(report, what + ": trailer imageOffset " + std::to_string(Le32At(trailer + 10)) + ", request " +
                                std::to_string(fields.imageOffset));
    for (size_t i = 14; i < 31; ++i) {
        if (trailer[i] != 0) return Fail(report, what + ": trailer reserved bytes are not zero");
    }
    if (trailer[31] != SumOfBytes(trailer, 31)) return Fail(report, what + ": trailer check byte is wrong");

    Bytes image(file.begin() + fields.imageOffset, file.end() - kTrailerSize);
    if (image != expected.image)
        return Fail(report, what + ": the " + std::to_string(image.size()) + " image bytes are not the " +
                                std::to_string(expected.image.size()) + " bytes of its source");

    long place = FirstPlaceOffset(file);
    if (place < 0) return Fail(report, what + ": the file holds no Place_Offset record");
    if (Le32At(&file[static_cast<size_t>(place) + 8]) != fields.imageOffset)
        return Fail(report, what + ": its first Place_Offset gives another image offset");
    report.holds = true;
    return report;
}
