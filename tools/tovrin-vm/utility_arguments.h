// The utility's command line as the utility reads it (app/driver.cpp and
// app/staging.cpp): the switches it knows, the arguments it ignores, and the
// DOS paths of its /ROM: image and of the DOSROM it stages.
#ifndef TOVRIN_TOOLS_VM_UTILITY_ARGUMENTS_H
#define TOVRIN_TOOLS_VM_UTILITY_ARGUMENTS_H

#include <stddef.h>

#include <string>
#include <vector>

// The switches the utility compares whole arguments with, ignoring case.
extern const char* const kUtilitySwitches[];
extern const size_t kUtilitySwitchCount;

// An argument the utility will not act on, and why.
struct IgnoredArgument {
    std::string argument;
    std::string why;
};

// Every argument that is no switch of the utility and no first "/ROM:"
// argument (a later one is ignored: the first wins); with "/CANCEL", every
// argument but "/CANCEL" and "/S".
std::vector<IgnoredArgument> IgnoredArguments(const std::vector<std::string>& arguments);

// True when `option` is one of the arguments (any case).
bool HasArgument(const std::vector<std::string>& arguments, const char* option);

// True when the run takes back a stored request ("/CANCEL", and no "/?",
// which prints the usage text instead): it reads no image and stages nothing.
bool Cancels(const std::vector<std::string>& arguments);

// The index of the first argument that begins with "/ROM:" (any case), -1
// when none does.
int RomArgumentIndex(const std::vector<std::string>& arguments);

// The image file's DOS path: PROGRAM's without "/ROM:"; with it, its value
// taken whole when it names a drive, else relative to PROGRAM's folder.
std::string ImageDosPath(const std::string& dosProgram, const std::vector<std::string>& arguments);

// "DOSROM" in the image file's folder ("\DOSROM" for a path without "\").
std::string DosromDosPath(const std::string& imageDosPath);

#endif
