// DOS's 8.3 rules for the name of one file or folder.
#ifndef TOVRIN_VBOARD_DOS_NAME_H
#define TOVRIN_VBOARD_DOS_NAME_H

#include <string>

namespace vboard {

// The name DOS makes of one path component, in the letter case typed: the
// name part cut to 8 characters and the extension to 3 ("FLASHUPDATE2021.EXE"
// is "FLASHUPD.EXE"), a trailing dot dropped ("DOSROM." is "DOSROM"). False
// for a name DOS refuses: an empty name part, a second dot, a blank, a
// control character or one of "*+,/:;<=>?[\]| anywhere in it.
bool DosName(const std::string& component, std::string& name);

// True when a host file's or folder's own name is an 8.3 name as it stands
// (nothing to cut or drop, in any letter case): only those are seen by DOS.
bool IsDosName(const std::string& hostName);

}  // namespace vboard

#endif
