// Fuzz target: tovrin-inspect's examination of a file of any kind (packed
// file, DOSROM, program, image, NVRAM file), alone or with a board profile,
// and both of its renderings. Every input gets a report that keeps its own
// rules, and both renderings say something about it.
//
// Input: a selector byte, then (with a profile from the input) a length
// word and that many bytes of board profile text, then the file's bytes.
//   bit 0: with a board: the default one, or (bit 1) the profile given
//   bit 2: the file is named DOSROM (the name decides how a staged file is read)
#include <stddef.h>
#include <stdint.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/fuzz/fuzz_input.h"
#include "tests/fuzz/fuzz_scratch.h"
#include "tools/tovrin-inspect/inspect.h"
#include "tools/tovrin-inspect/render.h"
#include "vboard/profile.h"

namespace {

// Ends with a newline and holds no NUL byte.
bool IsWholeText(const std::string& text) {
    return !text.empty() && text.back() == '\n' && text.find('\0') == std::string::npos;
}

// A one-line message.
bool IsOneLine(const std::string& text) { return !text.empty() && text.find('\n') == std::string::npos; }

const inspect::BoardIdentity& DefaultBoard() {
    static const inspect::BoardIdentity* board = [] {
        const std::string path = FuzzScratchFolder() + "/default.toml";
        const std::string text = vboard::DefaultProfileText();
        WriteFuzzFile(path, std::vector<uint8_t>(text.begin(), text.end()));
        auto* identity = new inspect::BoardIdentity;
        std::string error;
        FUZZ_CHECK(inspect::LoadBoardIdentity(path, *identity, error));
        FUZZ_CHECK(identity->found);
        return identity;
    }();
    return *board;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const inspect::BoardIdentity& defaultBoard = DefaultBoard();
    FuzzInput in(data, size);
    const uint8_t selector = in.U8();
    const bool withBoard = selector & 0x01;
    const bool givenProfile = selector & 0x02;
    const std::string name = selector & 0x04 ? "DOSROM" : "FLASH.BIN";

    inspect::BoardIdentity givenBoard;
    const inspect::BoardIdentity* board = withBoard ? &defaultBoard : nullptr;
    if (givenProfile) {
        std::vector<uint8_t> text = in.Bytes(in.U16());
        const std::string profile(text.begin(), text.end());
        if (NamesOtherFolders(profile)) return 0;
        static FuzzFile profileFile(FuzzScratchFolder() + "/board.toml");
        const std::string path = FuzzScratchFolder() + "/board.toml";
        profileFile.Replace(text);
        std::string error;
        if (!inspect::LoadBoardIdentity(path, givenBoard, error)) {
            // The tool stops with this line (status 2).
            FUZZ_CHECK(IsOneLine(error));
            return 0;
        }
        FUZZ_CHECK(givenBoard.path == path);
        if (withBoard) board = &givenBoard;
    }

    const std::string path = FuzzScratchFolder() + "/" + name;
    static FuzzFile dosrom(FuzzScratchFolder() + "/DOSROM");
    static FuzzFile other(FuzzScratchFolder() + "/FLASH.BIN");
    const FuzzInput::Span file = in.View(in.Remaining());
    (selector & 0x04 ? dosrom : other).Replace(file.data, file.size);
    std::vector<inspect::BoardIdentity> boards;
    if (board != nullptr) boards.push_back(*board);
    std::vector<inspect::FileReport> reports;
    reports.push_back(inspect::InspectFile(path, boards));
    inspect::MatchRequestsWithDosroms(reports);
    const inspect::FileReport& report = reports[0];

    FUZZ_CHECK(report.path == path);
    FUZZ_CHECK(report.kind >= inspect::FileKind::kPacked && report.kind <= inspect::FileKind::kUnknown);
    // A report with problems is never consistent; one without is never merely
    // inconsistent; an unreadable file says why.
    switch (report.consistency) {
    case inspect::Consistency::kConsistent:
        FUZZ_CHECK(report.problems.empty());
        break;
    case inspect::Consistency::kInconsistent:
        FUZZ_CHECK(!report.problems.empty());
        break;
    case inspect::Consistency::kUnreadable:
        FUZZ_CHECK(!report.problems.empty());
        break;
    default:
        FUZZ_CHECK(!"a consistency outside the three");
    }
    for (const std::string& problem : report.problems) FUZZ_CHECK(IsOneLine(problem));
    // A verdict per board, and only for a binary file.
    if (!report.verdicts.empty()) {
        FUZZ_CHECK(report.verdicts.size() == boards.size() && report.kind != inspect::FileKind::kNvram);
    }
    if (report.kind == inspect::FileKind::kNvram) FUZZ_CHECK(report.placeOffsets.empty() && report.identities.empty());

    std::ostringstream text;
    inspect::WriteText(text, reports, boards);
    FUZZ_CHECK(IsWholeText(text.str()));
    std::ostringstream json;
    inspect::WriteJson(json, reports, boards, static_cast<int>(inspect::Worst(reports)));
    const std::string jsonText = json.str();
    FUZZ_CHECK(IsWholeText(jsonText) && jsonText[0] == '{');
    FUZZ_CHECK(static_cast<int>(inspect::Worst(reports)) == static_cast<int>(report.consistency));
    return 0;
}
