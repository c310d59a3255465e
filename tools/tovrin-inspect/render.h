// tovrin-inspect's two outputs of the same findings: text for people, one
// JSON document for scripts.
#ifndef TOVRIN_TOOLS_INSPECT_RENDER_H
#define TOVRIN_TOOLS_INSPECT_RENDER_H

#include <ostream>
#include <string>
#include <vector>

#include "hostlib/text_forms.h"
#include "tools/tovrin-inspect/inspect.h"

namespace inspect {

// The worst consistency over all files: the exit status.
Consistency Worst(const std::vector<FileReport>& reports);

// Each file's verdicts follow `boards`. `status` is the tool's exit status,
// which the JSON document carries.
void WriteText(std::ostream& out, const std::vector<FileReport>& reports, const std::vector<BoardIdentity>& boards);
void WriteJson(std::ostream& out, const std::vector<FileReport>& reports, const std::vector<BoardIdentity>& boards,
               int status);

// Text for a terminal: bytes outside 20h-7Eh as \xNN.
using hostlib::Printable;

}  // namespace inspect

#endif
