// tovrin-vm --report: a JSON summary of one run, for pipelines that should
// not parse screen text.
#ifndef TOVRIN_TOOLS_VM_RUN_REPORT_H
#define TOVRIN_TOOLS_VM_RUN_REPORT_H

#include <stdint.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

// A file as it was at one moment, to tell whether the run wrote it.
struct FileStamp {
    bool exists = false;
    struct stat st {};
};
FileStamp StampOf(const std::string& path);
// True when `after` is there and is not the untouched file of `before`.
bool WrittenSince(const FileStamp& before, const FileStamp& after);

struct RunSummary {
    std::string program;      // PROGRAM's DOS path
    std::string ended;        // "returned", "warm boot", "machine fault", "power cut", "interrupted"
    int status = 0;           // tovrin-vm's exit status
    uint64_t operations = 0;  // that changed what is stored
    std::string fault;        // the machine fault's diagnostic
    std::string cutCause;     // "--power-cut", "SIGINT", "SIGTERM"; empty: the power stayed on
    bool nvramSaved = false;
    std::string dosromHost;  // the DOSROM the run stages, on the host
    std::string dosromDos;
    bool dosromWritten = false;
    std::optional<std::vector<uint8_t>> request;  // QelZQUtility as the firmware holds it at the end
};

// The report's JSON text; DOSROM's size and CRC-32 are read from the file.
std::string ReportText(const RunSummary& summary);

#endif
