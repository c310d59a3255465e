// Resolving DOS paths through the drive mapping.
#include "vboard/dos_drives.h"

#include <ctype.h>
#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <utility>

#include "hostlib/text_forms.h"  // UpperAscii
#include "vboard/dos_name.h"

namespace vboard {

namespace {

using hostlib::UpperAscii;

bool SameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    }
    return true;
}

std::string Absolute(const std::string& path) {
    char* full = realpath(path.c_str(), nullptr);
    if (full == nullptr) return path;
    std::string s(full);
    free(full);
    return s;
}

enum class Listing { kFound, kAbsent, kUnreadable };

// The entry of `dir` whose name equals `name` ignoring case; the exact
// spelling wins when the host folder holds several. Entries whose own name
// is no 8.3 name are not there for DOS.
Listing FindEntry(const std::string& dir, const std::string& name, std::string& entry) {
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return Listing::kUnreadable;
    bool found = false;
    while (struct dirent* e = readdir(d)) {
        std::string n(e->d_name);
        if (!IsDosName(n)) continue;
        if (n == name) {
            entry = n;
            found = true;
            break;
        }
        if (!found && SameIgnoringCase(n, name)) {
            entry = n;
            found = true;
        }
    }
    closedir(d);
    return found ? Listing::kFound : Listing::kAbsent;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void DosDrives::Map(char letter, const std::string& hostDirectory) {
    drives_[UpperAscii(letter)] = Absolute(hostDirectory);
}

bool DriveLetter(uint8_t drive, char& letter) {
    if (drive > 26) return false;
    letter = drive == 0 ? 'C' : static_cast<char>('A' + drive - 1);
    return true;
}

bool DosDrives::IsMapped(char letter) const { return drives_.count(UpperAscii(letter)) != 0; }

bool DosDrives::Folder(char letter, std::string& hostDirectory) const {
    auto it = drives_.find(UpperAscii(letter));
    if (it == drives_.end()) return false;
    hostDirectory = it->second;
    return true;
}

bool DosDrives::Split(const std::string& dosPath, char& drive, std::vector<std::string>& components) const {
    drive = 'C';
    size_t start = 0;
    if (dosPath.size() >= 2 && dosPath[1] == ':') {
        if (!isalpha(static_cast<unsigned char>(dosPath[0]))) return false;
        drive = UpperAscii(dosPath[0]);
        start = 2;
    }
    components.clear();
    components.reserve(8);
    std::string c, name;
    while (start <= dosPath.size()) {
        size_t end = dosPath.find_first_of("\\/", start);
        if (end == std::string::npos) end = dosPath.size();
        c.assign(dosPath, start, end - start);
        if (c.empty() || c == ".") {
            // nothing
        } else if (c == "..") {
            if (components.empty()) return false;
            components.pop_back();
        } else if (!DosName(c, name)) {
            return false;
        } else {
            components.push_back(std::move(name));
        }
        start = end + 1;
    }
    return true;
}

bool DosDrives::Resolve(const std::string& dosPath, std::string& hostPath) const {
    char drive;
    std::vector<std::string> components;
    return !dosPath.empty() && Split(dosPath, drive, components) && ResolveParts(drive, components, hostPath, nullptr);
}

bool DosDrives::Locate(const std::string& dosPath, std::string& hostPath, std::string& canonical,
                       HostEntry* entry) const {
    char drive;
    std::vector<std::string> components;
    if (dosPath.empty() || !Split(dosPath, drive, components) || !ResolveParts(drive, components, hostPath, entry))
        return false;
    canonical = TrueNameOf(drive, components);
    return true;
}

bool DosDrives::ResolveParts(char drive, const std::vector<std::string>& components, std::string& hostPath,
                             HostEntry* entry) const {
    HostEntry ignored;
    HostEntry& found = entry != nullptr ? *entry : ignored;
    found.state = HostEntry::State::kUnknown;
    auto it = drives_.find(drive);
    if (it == drives_.end()) return false;
    // Every component spelt exactly as given (8.3 names, as every component
    // is) is what the search below would pick: one look-up instead.
    std::string path = it->second;
    for (const std::string& c : components) {
        path += '/';
        path += c;
    }
    struct stat st;
    if (!components.empty() && stat(path.c_str(), &st) == 0) {
        found.state = HostEntry::State::kPresent;
        found.info = st;
        hostPath = path;
        return true;
    }
    path = it->second;
    bool spelt = true;  // every component so far taken as spelt
    for (size_t i = 0; i < components.size(); ++i) {
        bool last = i + 1 == components.size();
        // So is an entry of exactly that spelling, which also shows that
        // `path` is a folder. After the parts before it as spelt, the last
        // one is the whole path looked up above.
        std::string exact = path + "/" + components[i];
        if (!(last && spelt) && stat(exact.c_str(), &st) == 0) {
            path = std::move(exact);
            if (last) {
                found.state = HostEntry::State::kPresent;
                found.info = st;
            }
            continue;
        }
        spelt = false;
        // Otherwise the folder's entries, ignoring case; a `path` that is no
        // folder refuses the path (a folder that was listed is one).
        std::string name;
        Listing listing = FindEntry(path, components[i], name);
        if (listing == Listing::kFound) {
            path += "/" + name;
        } else if (listing == Listing::kUnreadable && !IsDirectory(path)) {
            return false;
        } else if (last) {
            if (listing == Listing::kAbsent) found.state = HostEntry::State::kMissing;
            path += "/" + components[i];
        } else {
            return false;
        }
    }
    hostPath = path;
    return true;
}

bool DosDrives::TrueName(const std::string& dosPath, std::string& canonical) const {
    char drive;
    std::vector<std::string> components;
    if (dosPath.empty() || !Split(dosPath, drive, components) || !IsMapped(drive)) return false;
    canonical = TrueNameOf(drive, components);
    return true;
}

std::string DosDrives::TrueNameOf(char drive, const std::vector<std::string>& components) {
    std::string canonical = std::string(1, drive) + ":\\";
    for (size_t i = 0; i < components.size(); ++i) {
        if (i > 0) canonical += "\\";
        canonical += UpperAscii(components[i]);
    }
    return canonical;
}

bool DosDrives::DosPathOf(const std::string& hostPath, std::string& dosPath, std::string* hiddenName) const {
    char* full = realpath(hostPath.c_str(), nullptr);
    if (full == nullptr) return false;
    std::string path(full);
    free(full);
    // The drive mapped deepest wins, unless a name on the way hides the file
    // from it and another drive sees it.
    size_t best = 0;
    bool found = false;
    size_t hiddenDepth = 0;
    std::string hidden;
    for (const auto& [letter, dir] : drives_) {
        std::string prefix = dir == "/" ? "/" : dir + "/";
        if (path.compare(0, prefix.size(), prefix) != 0 || (found && prefix.size() <= best)) continue;
        std::string dos = std::string(1, letter) + ":";
        std::string notDos;
        for (size_t start = prefix.size(); start <= path.size() && notDos.empty();) {
            size_t end = path.find('/', start);
            if (end == std::string::npos) end = path.size();
            std::string name = path.substr(start, end - start);
            if (!IsDosName(name)) notDos = name;
            dos += "\\" + UpperAscii(name);
            start = end + 1;
        }
        if (notDos.empty()) {
            dosPath = dos;
            best = prefix.size();
            found = true;
        } else if (prefix.size() > hiddenDepth) {
            hidden = notDos;
            hiddenDepth = prefix.size();
        }
    }
    if (hiddenName != nullptr) *hiddenName = found ? std::string() : hidden;
    return found;
}

}  // namespace vboard
