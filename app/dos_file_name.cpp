// DosFileName and IsSameFile.
#include "app/dos_file_name.h"

#include <new>
#include <string.h>

#include "app/dos_path.h"
#include "platform/platform.h"  // TrueName, kTrueNameSize

namespace {

// The path as DOS reads it into `out` (`path`'s length + 1 bytes), or false.
bool Normalised(const char* path, char*& out) {
    // A normalised path is never longer than the path.
    size_t size = strlen(path) + 1;
    out = new (std::nothrow) char[size];
    return out != nullptr && NormaliseDosPath(path, out, size);
}

// Without canonical names: the two paths as DOS reads them. Only two paths
// that surely name two files count as two.
bool MayBeSameFile(const char* pathA, const char* pathB) {
    char* a = nullptr;
    char* b = nullptr;
    bool same = true;
    bool normalisedA = Normalised(pathA, a);
    if (normalisedA && Normalised(pathB, b)) {
        if (strcmp(LastDosName(a), LastDosName(b)) != 0) {
            same = false;  // DOS has no links: a file has one name
        } else if (IsFullDosPath(a) && IsFullDosPath(b)) {
            same = strcmp(a, b) == 0;
        }
        // Otherwise a current drive or folder is in the way: either may be.
    }
    delete[] a;
    delete[] b;
    return same;
}

}  // namespace

String DosFileName(const String& path, bool& canonical) {
    char name[platform::kTrueNameSize];
    canonical = platform::TrueName(path.CStr(), name, platform::kTrueNameSize) && IsFullDosPath(name);
    if (canonical) return String(name);
    char* normalised = nullptr;
    String result = Normalised(path.CStr(), normalised) ? String(normalised) : path;
    delete[] normalised;
    return result;
}

bool IsSameFile(const String& pathA, const String& pathB) {
    char trueA[platform::kTrueNameSize];
    char trueB[platform::kTrueNameSize];
    if (platform::TrueName(pathA.CStr(), trueA, platform::kTrueNameSize) &&
        platform::TrueName(pathB.CStr(), trueB, platform::kTrueNameSize)) {
        return strcmp(trueA, trueB) == 0;
    }
    return MayBeSameFile(pathA.CStr(), pathB.CStr());
}
