// The utility's messages, each with what the utility prints after it, and
// its usage lines: the texts exactly as users see them (odd spellings kept),
// written here once for every test that looks for them.
#ifndef TOVRIN_TESTS_SUPPORT_MESSAGES_H
#define TOVRIN_TESTS_SUPPORT_MESSAGES_H

#include <string>

// `text` as a DOS program's text-mode standard output writes it (tovrin-vm's
// standard output, the DOS tests' logs): every line feed as CR LF.
inline std::string DosText(const std::string& text) {
    std::string dos;
    for (char c : text) {
        if (c == '\n') dos += '\r';
        dos += c;
    }
    return dos;
}

namespace msg {

// A message's text, which it stands for where a C string will do, and the
// end of its line: "\n\r" or "\n" where it goes out as formatted output,
// "\n" where it goes through the standard output stream.
struct Message {
    const char* text;
    const char* end;
    constexpr operator const char*() const { return text; }
};

// In the order of a run.
constexpr Message kBanner = {"Tovrin v1.0.24", "\n\r"};
constexpr Message kFinding = {"Finding model name...", "\n"};
constexpr Message kCopying = {"Copying file... please wait.", "\n"};
constexpr Message kSetDone = {"Set Varible Successfully !!", "\n\r"};
constexpr Message kNothingPending = {"No flash update is pending.", "\n\r"};
constexpr Message kCancelled = {"The pending flash update is cancelled.", "\n\r"};
// Refusals and failures.
constexpr Message kMemoryManager = {"A memory manager such as EMM386 must be removed or not loaded !!", "\n"};
constexpr Message kNotThisPlatform = {"This utility is not for this platform!", "\n\r"};
constexpr Message kNoPath = {"Cannot get the correct path!", "\n"};
constexpr Message kUnreadable = {"Could not read the BIOS file !!", "\n"};
constexpr Message kOtherModel = {"The BIOS file does not support this model!!", "\n"};
constexpr Message kTooOld = {"The version of BIOS does not support this function!!", "\n"};
constexpr Message kIsDosrom = {"The BIOS file must not be DOSROM itself !!", "\n"};
constexpr Message kNoPlaceOffset = {"Could not find Place_Offset sturct !!", "\n"};
constexpr Message kDamaged = {"The BIOS file is incomplete or damaged !!", "\n"};
constexpr Message kCopyFailed = {"Could not copy the BIOS file to DOSROM !!", "\n"};
constexpr Message kSetFailed = {"Set Varible Fail !!", "\n\r"};
constexpr Message kOutOfMemory = {"Not enough memory !!", "\n\r"};

// The message as the utility prints it, its end of line included.
inline std::string Line(const Message& m) { return std::string(m.text) + m.end; }

// The same as tovrin-vm's standard output shows it.
inline std::string DosLine(const Message& m) { return DosText(Line(m)); }

// The line that names the image file ("PackFilePath=C:\UTIL\FLASH.EXE").
inline std::string PackFilePathLine(const std::string& path) { return "PackFilePath=" + path + "\n"; }

// The usage text, a line per formatted output, "/CANCEL" after the ten of
// the option list ("/QEL" and "/?" are not listed).
const char* const kUsageLines[] = {
    "\nUsage: Tovrin <Option1 Option2 ...>\n",   "\t/ALL     - Set all flags\n",
    "\t/C       - For BIOS QT Aging\n",          "\t/X       - For Burnning BIOS Without Checking\n",
    "\t/ME      - For Updating ME Driver\n",     "\t/S       - Running Silent\n",
    "\t/GBE     - For Intel Lan Firmware\n",     "\t/HOLE    - For Burning Special Data\n",
    "\t/ROM:XXX - Assign a ROM file\n",          "\t/NR      - Don't reboot after process done\n",
    "\t/CANCEL  - Take back a pending update\n",
};

inline std::string UsageText() {
    std::string text;
    for (const char* line : kUsageLines) text += line;
    return text;
}

}  // namespace msg

#endif
