// DOS drive letters mapped onto host directories, and DOS path resolution.
#ifndef TOVRIN_VBOARD_DOS_DRIVES_H
#define TOVRIN_VBOARD_DOS_DRIVES_H

#include <stdint.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

namespace vboard {

// What a path's resolution learnt of the host path it gave: its stat when
// the lookup met it, or that it is missing when the folder was listed.
struct HostEntry {
    enum class State { kUnknown, kMissing, kPresent };
    State state = State::kUnknown;
    struct stat info = {};  // kPresent only
};

// The current drive is C: and every drive's current directory its root, so
// "UTIL\\FLASH.EXE", "\\UTIL\\FLASH.EXE" and "c:util/flash.exe" name the
// same file. Components follow DOS's 8.3 rules (dos_name.h: long parts cut,
// a trailing dot dropped, bad characters refused) and are matched
// case-insensitively against the host directory, in which a file or folder
// whose own name is no 8.3 name does not exist for DOS; the host directory a
// drive maps to may have any name. ".." never climbs above a drive's root
// (the path is refused).
// The letter of a DOS drive number (0 = the current drive, C:; 1 = A:, ...),
// as INT 21h 36h and IOCTL 4409h take it; false past Z:.
bool DriveLetter(uint8_t drive, char& letter);

class DosDrives {
public:
    void Map(char letter, const std::string& hostDirectory);
    bool IsMapped(char letter) const;
    // The host directory of a mapped drive.
    bool Folder(char letter, std::string& hostDirectory) const;

    // The drive letter (upper case) and the components in their 8.3 form
    // after "." and ".." are applied. False for an invalid path.
    bool Split(const std::string& dosPath, char& drive, std::vector<std::string>& components) const;
    // The host path; a last component that does not exist keeps its spelling.
    bool Resolve(const std::string& dosPath, std::string& hostPath) const;
    // "C:\\UTIL\\DOSROM": drive, root, upper case.
    bool TrueName(const std::string& dosPath, std::string& canonical) const;
    // Resolve and TrueName of one path at once.
    bool Locate(const std::string& dosPath, std::string& hostPath, std::string& canonical,
                HostEntry* entry = nullptr) const;
    // The DOS path of an existing host file under a mapped drive. False when
    // it lies under none, or when a file or folder on the way has no 8.3
    // name: then `hiddenName`, when given, is that name.
    bool DosPathOf(const std::string& hostPath, std::string& dosPath, std::string* hiddenName = nullptr) const;

private:
    bool ResolveParts(char drive, const std::vector<std::string>& components, std::string& hostPath,
                      HostEntry* entry) const;
    static std::string TrueNameOf(char drive, const std::vector<std::string>& components);

    std::map<char, std::string> drives_;  // letter -> absolute host directory
};

}  // namespace vboard

#endif
