// Writing the captured profile and its dumps.
#include "tools/tovrin-capture/profile_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <system_error>

#include "hostlib/text_forms.h"  // TomlString
#include "tools/common/tool_common.h"

namespace capture {

namespace {

constexpr size_t kCommentWidth = 100;

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// A note as comment lines of about kCommentWidth columns, broken at blanks
// and continued indented; the text itself is kept as it is. Notes hold
// printable text only (firmware bytes are escaped where the notes are made).
void Comment(std::ostream& out, const std::string& note) {
    size_t indent = note.find_first_not_of(' ');
    if (indent == std::string::npos) indent = 0;
    const std::string continued = "#   " + std::string(indent, ' ');
    std::string prefix = "# ";
    std::string rest = note;
    while (prefix.size() + rest.size() > kCommentWidth) {
        size_t cut = rest.rfind(' ', kCommentWidth - prefix.size());
        if (cut == std::string::npos || cut <= indent) cut = rest.find(' ', kCommentWidth - prefix.size());
        if (cut == std::string::npos) break;  // one word longer than a line
        out << prefix << rest.substr(0, cut) << "\n";
        rest = rest.substr(cut + 1);
        prefix = continued;
        indent = 0;
    }
    out << prefix << rest << "\n";
}

// "0xE0000"; ports as "0xB2".
std::string HexLiteral(uint32_t value, int digits = 1) {
    char text[16];
    snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

// A file written under a temporary name in its final folder, renamed into
// place only when every file is complete.
struct Pending {
    std::string temp;
    std::string final;
};

bool WriteTemp(const std::string& finalPath, const Bytes& bytes, Pending& pending, std::string& error) {
    pending = Pending{Join(tool::FolderOf(finalPath), ".tovrin-capture.XXXXXX"), finalPath};
    std::string why;
    if (tool::WriteTempFile(pending.temp, tool::NewFileMode(), {&bytes}, why)) return true;
    error = "cannot write " + finalPath + ": " + why;
    return false;
}

void Discard(const std::vector<Pending>& pending) {
    for (const Pending& p : pending) unlink(p.temp.c_str());
}

}  // namespace

std::vector<std::string> DumpNames(const std::string& profilePath, const Capture& capture) {
    std::string stem = BaseName(profilePath);
    size_t dot = stem.rfind('.');
    if (dot != std::string::npos && dot > 0) stem.resize(dot);
    std::vector<std::string> names;
    for (const Dump& d : capture.dumps) {
        char address[16];
        snprintf(address, sizeof address, "%X", d.address);
        names.push_back(stem + "." + address + ".bin");
    }
    return names;
}

std::string ProfileText(const Capture& capture, const std::vector<std::string>& dumpNames, const std::string& header) {
    std::ostringstream out;
    Comment(out, header);
    for (const std::string& note : capture.notes) Comment(out, note);
    out << "\n[ram]\nmegabytes = " << capture.ramMegabytes << "\n";
    for (size_t i = 0; i < capture.dumps.size(); ++i) {
        const Dump& d = capture.dumps[i];
        out << "\n[[memory]]   # " << d.what << "\naddress = " << HexLiteral(d.address)
            << "\nfile = " << hostlib::TomlString(dumpNames[i]) << "\n";
    }
    if (capture.acpi) {
        out << "\n[acpi]   # the board's own tables, standing in for the machine's\nrsdp_address = "
            << HexLiteral(capture.acpi->rsdpAddress)
            << "\nrsdp_revision = " << static_cast<int>(capture.acpi->rsdpRevision)
            << "\nsmi_command_port = " << HexLiteral(capture.acpi->smiCommandPort, 2) << "\n";
    }
    out << "\n[display]\nstatus = 0x00   # a display adapter\n";
    out << "\n[smi]   # the virtual board's handler\nhandler = true\n";
    if (capture.smiPort) out << "port = " << HexLiteral(*capture.smiPort, 2) << "\n";
    return out.str();
}

namespace {

// A path as tool::SameFile compares it, looked at once for every output it
// is checked against: the file it names (an existing file or folder; stat
// follows links) and, for a path that names none yet, its canonical form,
// made when a comparison first needs it.
struct KnownPath {
    explicit KnownPath(std::string p) : path(std::move(p)) {
        struct stat st;
        exists = stat(path.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
        if (exists) {
            device = st.st_dev;
            inode = st.st_ino;
        }
    }
    // Null when the path has no canonical form.
    const std::filesystem::path* Canonical() const {
        if (!canonical) {
            std::error_code error;
            canonical = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
            if (error) canonical = std::filesystem::path();
        }
        return canonical->empty() ? nullptr : &*canonical;
    }
    std::string path;
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    mutable std::optional<std::filesystem::path> canonical;  // empty: none
};

// tool::SameFile(a.path, b.path): one file through links, or one place.
// (std::filesystem::equivalent, which it asks first, is true only for two
// files or folders of one device and inode; a device node, FIFO or socket is
// equivalent to nothing.) Where one of the two is a file or folder and the
// other is not, or both are but different ones, no canonical forms can agree:
// a path whose canonical form is an existing file's names that file.
bool NameOneFile(const KnownPath& a, const KnownPath& b) {
    if (a.exists || b.exists) return a.exists && b.exists && a.device == b.device && a.inode == b.inode;
    const std::filesystem::path* ca = a.Canonical();
    const std::filesystem::path* cb = ca != nullptr ? b.Canonical() : nullptr;
    return ca != nullptr && cb != nullptr && *ca == *cb;
}

// What an output is checked against: the inputs and their folder, and the
// folder of the outputs (one for all of them).
struct CaptureInputs {
    CaptureInputs(const std::vector<std::string>& inputs, const std::string& inputFolder) : folder(inputFolder) {
        files.reserve(inputs.size());
        for (const std::string& input : inputs) files.emplace_back(input);
    }
    const KnownPath& OutputFolder(const std::string& path) {
        const std::string name = tool::FolderOf(path);
        if (!outputFolder || outputFolder->path != name) outputFolder.emplace(name);
        return *outputFolder;
    }
    std::vector<KnownPath> files;
    KnownPath folder;
    std::optional<KnownPath> outputFolder;
};

bool CheckOutput(const std::string& path, CaptureInputs& inputs, std::string& error) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        error = "cannot write " + path + ": it is a folder";
        return false;
    }
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error = "cannot write " + path + ": it is not a regular file (a device, FIFO or socket is never replaced)";
        return false;
    }
    const KnownPath output(path);
    for (const KnownPath& input : inputs.files) {
        if (NameOneFile(output, input)) {
            error = "cannot write " + path + ": it is the input " + input.path;
            return false;
        }
    }
    if (NameOneFile(inputs.OutputFolder(path), inputs.folder)) {
        error = "cannot write " + path + ": it lies in the input folder " + inputs.folder.path;
        return false;
    }
    return true;
}

}  // namespace

bool CheckCaptureOutput(const std::string& path, const std::vector<std::string>& inputs, const std::string& inputFolder,
                        std::string& error) {
    CaptureInputs known(inputs, inputFolder);
    return CheckOutput(path, known, error);
}

bool WriteCapture(const std::string& profilePath, const Capture& capture, const std::string& header,
                  const std::vector<std::string>& inputs, const std::string& inputFolder, std::string& error) {
    const std::vector<std::string> names = DumpNames(profilePath, capture);
    // The profile first, so that a folder that cannot be written is named
    // by the path the user gave.
    const std::string profile = ProfileText(capture, names, header);
    const Bytes profileBytes(profile.begin(), profile.end());
    // The dumps' bytes are written from where the capture holds them.
    std::vector<std::pair<std::string, const Bytes*>> files = {{profilePath, &profileBytes}};
    const std::string folder = tool::FolderOf(profilePath);
    for (size_t i = 0; i < capture.dumps.size(); ++i)
        files.push_back({Join(folder, names[i]), &capture.dumps[i].bytes});

    CaptureInputs known(inputs, inputFolder);
    for (const auto& file : files) {
        if (!CheckOutput(file.first, known, error)) return false;
    }
    std::vector<Pending> pending;
    for (const auto& file : files) {
        Pending p;
        if (!WriteTemp(file.first, *file.second, p, error)) {
            Discard(pending);  // WriteTemp has removed its own
            return false;
        }
        pending.push_back(p);
    }
    // The profile is put in place last, so that it never names a dump that
    // is not there yet.
    std::rotate(pending.begin(), pending.begin() + 1, pending.end());
    for (size_t i = 0; i < pending.size(); ++i) {
        if (rename(pending[i].temp.c_str(), pending[i].final.c_str()) != 0) {
            error = "cannot write " + pending[i].final + ": " + strerror(errno);
            Discard(std::vector<Pending>(pending.begin() + static_cast<std::ptrdiff_t>(i), pending.end()));
            return false;
        }
    }
    return true;
}

}  // namespace capture
