// The captured board profile on disk: its TOML text and the dump files
// beside it, written all or not at all.
#ifndef TOVRIN_TOOLS_CAPTURE_PROFILE_FILE_H
#define TOVRIN_TOOLS_CAPTURE_PROFILE_FILE_H

#include <string>
#include <vector>

#include "tools/tovrin-capture/capture.h"

namespace capture {

// The dumps' file names, named after the profile and their addresses:
// "board.toml" -> "board.E0000.bin", "board.7FE0000.bin".
std::vector<std::string> DumpNames(const std::string& profilePath, const Capture& capture);

// The profile: `header` and the notes as comments, then the tables, each
// [[memory]] naming its dump by `dumpNames` (relative to the profile).
std::string ProfileText(const Capture& capture, const std::vector<std::string>& dumpNames, const std::string& header);

// A file the capture may write: missing or a regular file (a device node,
// FIFO or socket is never replaced), and none of `inputs` (the machine's
// dev/mem and table files, by any link) nor inside `inputFolder`. False with
// "cannot write PATH: ..." naming the input.
bool CheckCaptureOutput(const std::string& path, const std::vector<std::string>& inputs, const std::string& inputFolder,
                        std::string& error);

// Writes the dumps and the profile at `profilePath`, each checked by
// CheckCaptureOutput first. False with the cause when any of them cannot be
// written; nothing is left behind then.
bool WriteCapture(const std::string& profilePath, const Capture& capture, const std::string& header,
                  const std::vector<std::string>& inputs, const std::string& inputFolder, std::string& error);

}  // namespace capture

#endif
