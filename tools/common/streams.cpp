// Files and the standard streams behind one name.
#include "tools/common/streams.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>  // STDIN_FILENO

#include "hostlib/file_io.h"
#include "tools/common/tool_common.h"

namespace tool {

bool CheckInput(const std::string& path, std::string& why) {
    return IsStandardStream(path) || CheckInputFile(path, why);
}

bool CheckOutput(const std::string& path, std::string& why) {
    return IsStandardStream(path) || CheckOutputFile(path, why);
}

bool InputSize(const std::string& path, uint64_t& size) {
    struct stat st;
    if (IsStandardStream(path) || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool ReadInput(const std::string& path, std::vector<uint8_t>& bytes, std::string& why) {
    if (!IsStandardStream(path)) return ReadWholeFile(path, bytes, why);
    if (!hostlib::ReadToEnd(STDIN_FILENO, bytes)) {
        why = std::string("read error: ") + strerror(errno);
        return false;
    }
    return true;
}

bool WriteOutput(const std::string& path, const std::vector<const std::vector<uint8_t>*>& parts, std::string& why) {
    if (!IsStandardStream(path)) return WriteFileReplacing(path, parts, why);
    for (const std::vector<uint8_t>* part : parts) {
        if (!part->empty() && fwrite(part->data(), 1, part->size(), stdout) != part->size()) break;
    }
    return FlushStdout(why);
}

File OpenBytes(const std::vector<uint8_t>& bytes) {
    return File(fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb"));
}

}  // namespace tool
