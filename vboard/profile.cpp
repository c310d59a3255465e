// Parsing and checking board profiles: every key known, typed and in range.
#include "vboard/profile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>

#include <toml++/toml.h>

#include "hostlib/file_io.h"
#include "hostlib/text_forms.h"
#include "vboard/firmware_layout.h"
#include "vboard/toml_text.h"

namespace vboard {

namespace {

// Reads the keys of one table; the first problem becomes the error, named by
// the key's full path ("pci.function[1].vendor").
class TableReader {
public:
    // The table and the error string are held by reference, so both must outlive the reader.
    TableReader(const toml::table& table, std::string path, std::string& error)
        : table_(table), path_(std::move(path)), error_(error) {}

    // Every key of the table must be one of `known`.
    bool OnlyKeys(std::initializer_list<const char*> known) {
        // Readers call this before fetching values, so a misspelled key is reported instead of
        // passing for an absent optional one.
        for (auto&& [key, node] : table_) {
            (void)node;
            bool found = false;
            for (const char* k : known) found = found || key.str() == k;
            if (!found) return Fail(Name(std::string(key.str())), "unknown key");
        }
        return true;
    }

    bool Has(const char* key) const { return table_.contains(key); }

    // An absent optional key succeeds and leaves `out` alone, so the caller's initial value serves
    // as the default. Both bounds are allowed values and must fit T, because the final cast is not
    // checked.
    template <typename T>
    bool Integer(const char* key, int64_t min, int64_t max, T& out, bool required = false, bool decimal = false) {
        const toml::node* node = table_.get(key);
        // Fail runs only for a required key; it records the error and yields the false that is
        // returned.
        if (node == nullptr) return !required || Fail(Name(key), "missing");
        if (!node->is_integer()) return Fail(Name(key), "expected an integer");
        int64_t v = node->as_integer()->get();
        if (v < min || v > max) {
            char text[96];
            // The value is printed in decimal either way; the flag only picks the form of the
            // bounds.
            if (decimal)
                snprintf(text, sizeof text, "%lld is out of range (%lld-%lld)", static_cast<long long>(v),
                         static_cast<long long>(min), static_cast<long long>(max));
            else
                snprintf(text, sizeof text, "%lld is out of range (0x%llX-0x%llX)", static_cast<long long>(v),
                         static_cast<unsigned long long>(min), static_cast<unsigned long long>(max));
            return Fail(Name(key), text);
        }
        out = static_cast<T>(v);
        return true;
    }

    bool Boolean(const char* key, bool& out) {
        const toml::node* node = table_.get(key);
        if (node == nullptr) return true;
        if (!node->is_boolean()) return Fail(Name(key), "expected true or false");
        out = node->as_boolean()->get();
        return true;
    }

    // Lengths count bytes, not characters. An absent key succeeds with `out` unchanged, so a
    // caller that needs the key must ask Has as well.
    bool Text(const char* key, size_t minLength, size_t maxLength, std::string& out) {
        const toml::node* node = table_.get(key);
        if (node == nullptr) return true;
        if (!node->is_string()) return Fail(Name(key), "expected a string");
        const std::string& v = node->as_string()->get();
        if (v.size() < minLength || v.size() > maxLength) {
            char text[80];
            if (minLength == maxLength)
                snprintf(text, sizeof text, "must be exactly %zu byte%s", minLength, minLength == 1 ? "" : "s");
            else
                snprintf(text, sizeof text, "must be %zu to %zu bytes", minLength, maxLength);
            return Fail(Name(key), text);
        }
        out = v;
        return true;
    }

    const toml::node* Node(const char* key) const { return table_.get(key); }
    std::string Name(const std::string& key) const { return path_.empty() ? key : path_ + "." + key; }
    const std::string& Path() const { return path_; }

    // The constant false lets a caller record the problem and leave in one statement.
    bool Fail(const std::string& name, const std::string& what) {
        error_ = name + ": " + what;
        return false;
    }

private:
    const toml::table& table_;
    std::string path_;
    std::string& error_;
};

// One of the words in `words`, by its index; the first is the default.
bool ReadWord(TableReader& r, const char* key, std::initializer_list<const char*> words, size_t& index) {
    // Starting from the first word makes an absent key match on the first pass, with index 0.
    std::string value = *words.begin();
    if (!r.Text(key, 0, SIZE_MAX, value)) return false;
    std::string choices;
    index = 0;
    for (const char* w : words) {
        if (value == w) return true;
        // The index decides the separator, giving \"read\" or \"write\" for two words, and commas
        // with \"or\" before the last for four.
        choices += std::string(choices.empty() ? "" : index + 1 == words.size() ? " or " : ", ") + "\"" + w + "\"";
        ++index;
    }
    // Reached only when no word matched, so `choices` names them all. The index then equals the
    // number of words and must not be used.
    return r.Fail(r.Name(key), "must be " + choices);
}

// [disk] critical_error = { file = "NAME", offset = N, operation = "read"|"write",
// answer = "ignore"|"fail"|"retry"|"abort" }; every key is needed.
bool ReadCriticalError(TableReader& disk, DiskProfile& profile, std::string& error) {
    const toml::node* node = disk.Node("critical_error");
    if (node == nullptr) return true;
    const char* form = "expected a table { file = \"NAME\", offset = N, operation = \"read\", answer = \"fail\" }";
    const toml::table* t = node->as_table();
    if (t == nullptr) return disk.Fail(disk.Name("critical_error"), form);
    TableReader r(*t, disk.Name("critical_error"), error);
    CriticalErrorProfile e;
    if (!r.OnlyKeys({"file", "offset", "operation", "answer"})) return false;
    // Text lets an absent key pass, so these three are asked for here; the offset is made required
    // in its Integer call.
    for (const char* key : {"file", "operation", "answer"}) {
        if (!r.Has(key)) return r.Fail(r.Name(key), "missing");
    }
    size_t operation = 0;
    size_t answer = 0;
    if (!r.Text("file", 1, 127, e.file) || !r.Integer("offset", 0, 0xFFFFFFFF, e.offset, true) ||
        !ReadWord(r, "operation", {"read", "write"}, operation) ||
        !ReadWord(r, "answer", {"ignore", "fail", "retry", "abort"}, answer)) {
        return false;
    }
    // Must stay in the order of the words given to ReadWord above: \"retry\" has index 2 and picks
    // kRetry.
    const CriticalAnswer answers[] = {CriticalAnswer::kIgnore, CriticalAnswer::kFail, CriticalAnswer::kRetry,
                                      CriticalAnswer::kAbort};
    e.write = operation == 1;
    e.answer = answers[answer];
    // Assigned only after each key has passed, so a rejected table leaves the profile's value
    // untouched.
    profile.criticalError = e;
    return true;
}

// [disk] remote_drives = ["D", ...]: drive letters, any case.
bool ReadRemoteDrives(TableReader& disk, DiskProfile& profile) {
    const toml::node* node = disk.Node("remote_drives");
    if (node == nullptr) return true;
    const toml::array* list = node->as_array();
    if (list == nullptr) return disk.Fail(disk.Name("remote_drives"), "expected an array of drive letters");
    for (size_t i = 0; i < list->size(); ++i) {
        const toml::node* item = list->get(i);
        const std::string* letter = item->is_string() ? &item->as_string()->get() : nullptr;
        // A non-string item or a string of another length gives 0, which fails the same letter
        // test as a wrong character.
        char c = letter != nullptr && letter->size() == 1 ? hostlib::UpperAscii((*letter)[0]) : 0;
        if (c < 'A' || c > 'Z')
            return disk.Fail(disk.Name("remote_drives") + "[" + std::to_string(i) + "]",
                             "expected a drive letter (\"A\" to \"Z\")");
        // Letters are kept in upper case and in file order; repeats are not dropped.
        profile.remoteDrives.push_back(c);
    }
    return true;
}

// [disk] flaky = { file = "NAME", offset = N } and free_kb = N.
bool ReadDiskFaults(TableReader& disk, DiskProfile& profile, std::string& error) {
    if (const toml::node* node = disk.Node("flaky")) {
        const toml::table* t = node->as_table();
        if (t == nullptr) return disk.Fail(disk.Name("flaky"), "expected a table { file = \"NAME\", offset = N }");
        TableReader r(*t, disk.Name("flaky"), error);
        FlakyByte flaky;
        if (!r.OnlyKeys({"file", "offset"}) || !r.Text("file", 1, 127, flaky.file) ||
            !r.Integer("offset", 0, 0xFFFFFFFF, flaky.offset, true)) {
            return false;
        }
        // Text above lets an absent file pass, so it is asked for here, after a missing offset has
        // already been reported.
        if (!r.Has("file")) return r.Fail(r.Name("file"), "missing");
        profile.flaky = flaky;
    }
    // The profile's value is assigned only when the key is there, so a given 0 is a real setting
    // and not the same as leaving the key out.
    if (disk.Has("free_kb")) {
        uint32_t kb = 0;
        if (!disk.Integer("free_kb", 0, 0xFFFFFFFF, kb)) return false;
        profile.freeKb = kb;
    }
    return ReadCriticalError(disk, profile, error) && ReadRemoteDrives(disk, profile);
}

// Null means either that the key is absent or that it is no table, and only `error` tells the two
// apart. The caller must therefore clear `error` beforehand and look at it afterwards.
const toml::table* SubTable(const toml::table& root, const char* key, std::string& error) {
    const toml::node* node = root.get(key);
    if (node == nullptr) return nullptr;
    if (!node->is_table()) {
        error = std::string(key) + ": expected a table";
        return nullptr;
    }
    return node->as_table();
}

bool ReadIdentity(const toml::table& t, IdentityProfile& id, std::string& error) {
    TableReader r(t, "identity", error);
    if (!r.OnlyKeys({"address", "model", "phase", "major", "minor", "revision", "year", "month", "day", "tag",
                     "min_major", "min_minor", "bad_checksum"}))
        return false;
    // The one-character fields pass through strings so that Text can check them; starting from the
    // current values keeps the defaults for absent keys.
    std::string phase(1, id.phase);
    std::string revision(1, id.revision);
    // The highest address allowed is 100000h - 40h = FFFC0h, where the 64-byte record still ends
    // inside the region. The chain stops at the first failure, so that key's error is the one
    // reported.
    bool ok = r.Integer("address", kFirmwareStart, kFirmwareEnd - kIdentityRecordSize, id.address) &&
              r.Text("model", 0, 32, id.model) && r.Text("phase", 1, 1, phase) &&
              r.Integer("major", 0, 255, id.major) && r.Integer("minor", 0, 255, id.minor) &&
              r.Text("revision", 0, 1, revision) && r.Integer("year", 0, 0xFFFF, id.year) &&
              r.Integer("month", 0, 255, id.month) && r.Integer("day", 0, 255, id.day) && r.Text("tag", 0, 5, id.tag) &&
              r.Integer("min_major", 0, 255, id.minMajor) && r.Integer("min_minor", 0, 255, id.minMinor) &&
              r.Boolean("bad_checksum", id.badChecksum);
    if (!ok) return false;
    id.phase = phase[0];
    // An empty revision is allowed and stored as a zero byte; phase must be one byte long, so
    // phase[0] exists.
    id.revision = revision.empty() ? '\0' : revision[0];
    return true;
}

// What a path names, when it is no regular file.
const char* NotAFile(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return S_ISREG(mode) ? nullptr : "no regular file";
}

// The bytes from `address` to the end of the region that holds it
// (conventional RAM, or the upper memory area, the firmware region and RAM
// above 1 MB, which follow each other); 0 in the hole between them. `where`
// names that end.
uint64_t RoomAt(uint64_t address, uint64_t ramTop, std::string& where) {
    char text[64];
    if (address < kConventionalEnd) {
        snprintf(text, sizeof text, "the end of conventional RAM at 0x%X", kConventionalEnd);
        where = text;
        return kConventionalEnd - address;
    }
    // `where` stays unset here, so callers must test for 0 before using it in a message.
    if (address < kUpperMemoryStart) return 0;
    // With 1 MB of RAM the two ends are equal; with more, the region runs on from the firmware
    // into RAM without a gap.
    const uint64_t end = std::max<uint64_t>(ramTop, kFirmwareEnd);
    snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(end));
    where = ramTop > kFirmwareEnd ? std::string("the end of RAM at ") + text + " ([ram] megabytes)"
                                  : std::string("the end of the firmware region at ") + text;
    // For FFFF0h on a 2 MB board the end is 200000h and the room 100010h bytes. An address at or
    // past the end gives 0 instead of wrapping below zero.
    return end > address ? end - address : 0;
}

// A [[memory]] file: a regular file that fits its region, read whole. What
// is opened is what is judged, and it is opened without waiting, so that
// neither a FIFO nor a device can hold the tool or fill its memory.
bool ReadPlantFile(const std::string& path, uint64_t address, uint64_t ramTop, std::vector<uint8_t>& bytes,
                   std::string& why) {
    struct stat st;
    // A first look before opening, since opening a device can have effects of its own. The path
    // may name something else a moment later, so fstat repeats the check on the open descriptor.
    if (stat(path.c_str(), &st) != 0) {
        why = "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    if (const char* what = NotAFile(st.st_mode)) {
        why = path + " is " + what + ", not a regular file";
        return false;
    }
    // O_NONBLOCK makes opening a FIFO for reading return at once instead of waiting for a writer.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || fstat(fd, &st) != 0) {
        // The message is built before close, which may change errno. The descriptor is open here
        // only when fstat was the call that failed.
        why = "cannot read " + path + ": " + strerror(errno);
        if (fd >= 0) close(fd);
        return false;
    }
    std::string where;
    const uint64_t room = RoomAt(address, ramTop, where);
    char from[24];
    snprintf(from, sizeof from, "0x%llX", static_cast<unsigned long long>(address));
    where = std::string(from) + " to " + where;
    const char* what = NotAFile(st.st_mode);
    // The size is compared before the buffer is made, so an oversized file costs no memory.
    if (what != nullptr || static_cast<uint64_t>(st.st_size) > room) {
        close(fd);
        why = what != nullptr ? path + " is " + what + ", not a regular file"
                              : path + " is " + std::to_string(st.st_size) + " bytes, more than the " +
                                    std::to_string(room) + " bytes from " + where;
        return false;
    }
    // One byte more than the file held when it was judged: a file that grew.
    bytes.resize(static_cast<size_t>(st.st_size) + 1);
    size_t have = 0;
    // read may return less than asked, so it is repeated until the buffer is full or the file
    // ends. A file of unchanged size ends with n == 0 and the extra byte unused.
    while (have < bytes.size()) {
        ssize_t n = read(fd, bytes.data() + have, bytes.size() - have);
        // A signal interrupted the call before any data arrived, so it is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = "cannot read " + path + ": " + strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    close(fd);
    // At most one byte more than the checked size was read, so this happens only when the file
    // filled the room exactly and then grew: room 16, size 16, 17 bytes read.
    if (have > room) {
        why = path + " grew beyond the " + std::to_string(room) + " bytes from " + where;
        return false;
    }
    // Cuts off the unused part of the buffer, which is longer when the file shrank meanwhile.
    bytes.resize(have);
    return true;
}

bool ReadMemory(const toml::node& node, const std::string& baseDir, uint64_t ramTop, std::vector<MemoryPlant>& plants,
                std::string& error) {
    const toml::array* list = node.as_array();
    if (list == nullptr || !list->is_array_of_tables()) {
        error = "memory: expected [[memory]] tables";
        return false;
    }
    for (size_t i = 0; i < list->size(); ++i) {
        TableReader r(*list->get(i)->as_table(), "memory[" + std::to_string(i) + "]", error);
        MemoryPlant plant;
        if (!r.OnlyKeys({"address", "hex", "file"}) || !r.Integer("address", 0, 0xFFFFFFFF, plant.address, true))
            return false;
        // Equal answers mean that both keys are there or neither is.
        if (r.Has("hex") == r.Has("file")) return r.Fail(r.Path(), "needs exactly one of hex and file");
        std::string value;
        if (r.Has("hex")) {
            if (!r.Text("hex", 0, SIZE_MAX, value)) return false;
            if (!hostlib::ParseHexBytes(value, plant.bytes))
                return r.Fail(r.Name("hex"), "expected pairs of hex digits");
        } else {
            if (!r.Text("file", 1, SIZE_MAX, value)) return false;
            // An absolute path is used as given, and so is a relative one when baseDir is empty,
            // which leaves it to the working directory. The minimum length of 1 above makes
            // value[0] valid.
            std::string path = (value[0] == '/' || baseDir.empty()) ? value : baseDir + "/" + value;
            std::string where;
            // Tested before the file is touched, so a bad address is reported under its own key
            // rather than as a file that is too large. Plants given as hex have their range
            // checked later, in CheckWhole.
            if (RoomAt(plant.address, ramTop, where) == 0)
                return r.Fail(r.Name("address"),
                              "the bytes do not lie in RAM, the upper memory area or the firmware region");
            std::string why;
            if (!ReadPlantFile(path, plant.address, ramTop, plant.bytes, why)) return r.Fail(r.Name("file"), why);
        }
        plants.push_back(std::move(plant));
    }
    return true;
}

bool ReadAcpi(const toml::table& t, AcpiProfile& acpi, std::string& error) {
    TableReader r(t, "acpi", error);
    if (!r.OnlyKeys({"rsdp_address", "rsdp_revision", "smi_command_port"})) return false;
    if (!r.Integer("rsdp_address", 0, 0xFFFFFFFF, acpi.rsdpAddress) ||
        !r.Integer("rsdp_revision", 0, 2, acpi.rsdpRevision) ||
        !r.Integer("smi_command_port", 0, 0xFFFF, acpi.smiCommandPort))
        return false;
    // The range 0-2 above lets 1 through, so it needs a refusal of its own.
    if (acpi.rsdpRevision == 1) return r.Fail(r.Name("rsdp_revision"), "must be 0 or 2");
    uint32_t size = RsdpSize(acpi.rsdpRevision);
    // The whole structure must fit: the last boundary that passes is FFFE0h for the 20 bytes of
    // revision 0 and FFFD0h for the 36 bytes of revision 2.
    if (acpi.rsdpAddress % 16 != 0 || acpi.rsdpAddress < kFirmwareStart || acpi.rsdpAddress > kFirmwareEnd - size)
        return r.Fail(r.Name("rsdp_address"), "must lie on a 16-byte boundary in E0000h-FFFFFh");
    return true;
}

// One of two words: `second` sets the flag, `first` (the default) clears it.
bool ReadChoice(TableReader& r, const char* key, const char* first, const char* second, bool& isSecond) {
    size_t index = 0;
    if (!ReadWord(r, key, {first, second}, index)) return false;
    isSecond = index == 1;
    return true;
}

bool ReadBios(const toml::table& t, BiosProfile& bios, std::string& error) {
    TableReader r(t, "bios", error);
    // Both flags are set by ReadChoice even when a key is absent, so leaving the key out gives
    // kKept.
    bool reset = false;
    bool clobbered = false;
    if (!r.OnlyKeys({"segment_limits", "registers", "timer_resets_limits"}) ||
        !ReadChoice(r, "segment_limits", "kept", "reset", reset) ||
        !ReadChoice(r, "registers", "kept", "clobbered", clobbered) ||
        !r.Boolean("timer_resets_limits", bios.timerResetsLimits))
        return false;
    bios.segmentLimits = reset ? SegmentLimits::kReset : SegmentLimits::kKept;
    bios.registers = clobbered ? ServiceRegisters::kClobbered : ServiceRegisters::kKept;
    return true;
}

bool ReadSmi(const toml::table& t, SmiProfile& smi, std::string& error) {
    TableReader r(t, "smi", error);
    if (!r.OnlyKeys({"handler", "port", "statuses"}) || !r.Boolean("handler", smi.handler)) return false;
    // Assigned only when the key is there; otherwise the port keeps the value SmiProfile starts
    // with.
    if (r.Has("port")) {
        uint16_t port = 0;
        if (!r.Integer("port", 0, 0xFFFF, port)) return false;
        smi.port = port;
    }
    if (const toml::node* node = r.Node("statuses")) {
        const toml::array* list = node->as_array();
        if (list == nullptr) return r.Fail(r.Name("statuses"), "expected an array of status bytes");
        for (size_t i = 0; i < list->size(); ++i) {
            const toml::node* item = list->get(i);
            // Tested on the 64-bit value, because the cast below would turn 256 into 0.
            if (!item->is_integer() || item->as_integer()->get() < 0 || item->as_integer()->get() > 255)
                return r.Fail(r.Name("statuses") + "[" + std::to_string(i) + "]", "expected a byte (0-255)");
            smi.statuses.push_back(static_cast<uint8_t>(item->as_integer()->get()));
        }
    }
    return true;
}

bool ReadPci(const toml::table& t, PciProfile& pci, std::string& error) {
    TableReader r(t, "pci", error);
    if (!r.OnlyKeys({"ecam_base", "function"})) return false;
    if (r.Has("ecam_base")) {
        uint32_t base = 0;
        if (!r.Integer("ecam_base", 0, 0xFFFFFFFF, base)) return false;
        // The highest base that passes is FFF00000h; PhysicalMemory then ends the window early, at
        // FFFE0000h. Whether the base lies inside RAM is left to CheckWhole, which knows the RAM
        // size.
        if (base % 0x100000 != 0 || base < kFirmwareEnd || base >= kFirmwareAlias)
            return r.Fail(r.Name("ecam_base"), "must be a multiple of 100000h between 1 MB and FFFE0000h");
        pci.ecamBase = base;
    }
    const toml::node* node = r.Node("function");
    if (node == nullptr) return true;
    const toml::array* list = node->as_array();
    if (list == nullptr || !list->is_array_of_tables())
        return r.Fail("pci.function", "expected [[pci.function]] tables");
    for (size_t i = 0; i < list->size(); ++i) {
        TableReader f(*list->get(i)->as_table(), "pci.function[" + std::to_string(i) + "]", error);
        PciFunctionProfile fn;
        // The address, vendor and device ID are required, while the other three keep their
        // defaults. The limits 31 and 7 match the 5 and 3 bits PciBus::Key gives device and
        // function; larger values would run into the neighbouring field.
        if (!f.OnlyKeys({"bus", "device", "function", "vendor", "device_id", "class", "revision", "header_type"}) ||
            !f.Integer("bus", 0, 255, fn.bus, true) || !f.Integer("device", 0, 31, fn.device, true) ||
            !f.Integer("function", 0, 7, fn.function, true) || !f.Integer("vendor", 0, 0xFFFF, fn.vendor, true) ||
            !f.Integer("device_id", 0, 0xFFFF, fn.deviceId, true) || !f.Integer("class", 0, 0xFFFFFF, fn.classCode) ||
            !f.Integer("revision", 0, 255, fn.revision) || !f.Integer("header_type", 0, 255, fn.headerType))
            return false;
        // PciBus keeps one entry per address and would let a later function replace an earlier one
        // without a word, so repeats are refused here.
        for (const PciFunctionProfile& other : pci.functions) {
            if (other.bus == fn.bus && other.device == fn.device && other.function == fn.function)
                return f.Fail(f.Path(), "the same bus, device and function as an earlier one");
        }
        pci.functions.push_back(fn);
    }
    return true;
}

// Checks that need the whole profile: address ranges against RAM, overlaps.
bool CheckWhole(const Profile& p, std::string& error) {
    // Without [ram] the board counts as having 1 MB. The shift is done in 64 bits, and the maximum
    // of 3584 MB gives E0000000h.
    uint64_t ramTop = static_cast<uint64_t>(p.ramMegabytes.value_or(1)) << 20;
    // A base equal to the top of RAM is allowed, since ramTop is the first address past it.
    if (p.pci.ecamBase && *p.pci.ecamBase < ramTop) {
        error = "pci.ecam_base: lies inside RAM ([ram] megabytes)";
        return false;
    }
    for (size_t i = 0; i < p.memory.size(); ++i) {
        const MemoryPlant& m = p.memory[i];
        // An exclusive end in 64 bits, so bytes planted near FFFFFFFFh do not wrap round to low
        // memory.
        uint64_t end = static_cast<uint64_t>(m.address) + m.bytes.size();
        // A plant must lie wholly on one side of the hole at A0000h-BFFFFh: two bytes at 9FFFFh
        // end at A0001h, and neither test accepts them.
        bool inConventional = end <= kConventionalEnd;
        bool inRomOrRam = m.address >= kUpperMemoryStart && end <= std::max<uint64_t>(ramTop, kFirmwareEnd);
        if (!inConventional && !inRomOrRam) {
            error = "memory[" + std::to_string(i) +
                    "].address: the bytes do not lie in RAM, the upper memory area or the firmware region";
            return false;
        }
    }
    return CheckFirmwareLayout(p, error);
}

}  // namespace

namespace {

bool ReadProfile(const std::string& text, const std::string& baseDir, Profile& profile, std::string& error) {
    // A flash image or a dump given by mistake: no text at all.
    if (std::any_of(text.begin(), text.end(), [](char c) { return c == 0; })) {
        error = "a binary file, not a board profile (TOML text)";
        return false;
    }
    toml::table root;
    if (!ParseTomlText(text, root, error)) {
        error = "not TOML, so no board profile: " + error;
        return false;
    }
    // Sections are read into this local and moved out at the very end, so a failure leaves the
    // caller's profile as it was.
    Profile p;
    // Tested before the key check, which would otherwise only call it an unknown table.
    if (const toml::node* variables = root.get("variable"); variables != nullptr && variables->is_array_of_tables()) {
        error = "an NVRAM file (firmware variables, as --nvram takes them), not a board profile";
        return false;
    }
    for (auto&& [key, node] : root) {
        std::string k(key.str());
        bool known = k == "identity" || k == "ram" || k == "memory" || k == "acpi" || k == "display" || k == "smi" ||
                     k == "pci" || k == "cpu" || k == "disk" || k == "bios";
        if (!known) {
            error = k + ": unknown " + (node.is_table() || node.is_array_of_tables() ? "table" : "key");
            return false;
        }
    }
    // SubTable reports a wrong type through `error` alone, so it must be empty before the first
    // call for the test after the last section to work.
    error.clear();
    if (const toml::table* t = SubTable(root, "identity", error)) {
        // The presence of the section is what creates the record: an empty [identity] table gives
        // one made of defaults, while no table gives none.
        p.identity = IdentityProfile();
        if (!ReadIdentity(*t, *p.identity, error)) return false;
    }
    if (const toml::table* t = SubTable(root, "ram", error)) {
        TableReader r(*t, "ram", error);
        uint32_t mb = 0;
        // A [ram] table must name its megabytes, and the range message shows the bounds in
        // decimal.
        if (!r.OnlyKeys({"megabytes"}) || !r.Integer("megabytes", 1, kMaxRamMegabytes, mb, true, true)) return false;
        p.ramMegabytes = mb;
    }
    if (const toml::node* node = root.get("memory")) {
        // Needs [ram] to have been read already, because the top of RAM bounds how large a plant
        // file may be.
        const uint64_t ramTop = static_cast<uint64_t>(p.ramMegabytes.value_or(1)) << 20;
        if (!ReadMemory(*node, baseDir, ramTop, p.memory, error)) return false;
    }
    if (const toml::table* t = SubTable(root, "acpi", error)) {
        p.acpi = AcpiProfile();
        if (!ReadAcpi(*t, *p.acpi, error)) return false;
    }
    if (const toml::table* t = SubTable(root, "display", error)) {
        TableReader r(*t, "display", error);
        uint8_t status = 0;
        if (!r.OnlyKeys({"status"}) || !r.Integer("status", 0, 255, status)) return false;
        p.displayStatus = status;
    }
    if (const toml::table* t = SubTable(root, "smi", error)) {
        p.smi = SmiProfile();
        if (!ReadSmi(*t, *p.smi, error)) return false;
    }
    if (const toml::table* t = SubTable(root, "pci", error)) {
        if (!ReadPci(*t, p.pci, error)) return false;
    }
    if (const toml::table* t = SubTable(root, "cpu", error)) {
        TableReader r(*t, "cpu", error);
        if (!r.OnlyKeys({"v86"}) || !r.Boolean("v86", p.cpu.v86)) return false;
    }
    if (const toml::table* t = SubTable(root, "disk", error)) {
        TableReader r(*t, "disk", error);
        // An absent key behaves like \"none\", which leaves p.disk.cache at its initial value.
        std::string cache = "none";
        if (!r.OnlyKeys({"cache", "flush_fails", "flaky", "free_kb", "critical_error", "remote_drives"}) ||
            !r.Text("cache", 0, SIZE_MAX, cache) || !r.Boolean("flush_fails", p.disk.flushFails))
            return false;
        if (cache == "write-behind")
            p.disk.cache = DiskCache::kWriteBehind;
        else if (cache != "none")
            return r.Fail(r.Name("cache"), "must be \"none\" or \"write-behind\"");
        // Without a cache nothing is held for a flush to lose.
        if (p.disk.flushFails && p.disk.cache != DiskCache::kWriteBehind)
            return r.Fail(r.Name("flush_fails"), "needs cache = \"write-behind\"");
        if (!ReadDiskFaults(r, p.disk, error)) return false;
    }
    if (const toml::table* t = SubTable(root, "bios", error)) {
        if (!ReadBios(*t, p.bios, error)) return false;
    }
    if (!error.empty()) return false;  // a section that is not a table
    // Runs once the sections are complete, since it compares them with one another.
    if (!CheckWhole(p, error)) return false;
    profile = std::move(p);
    return true;
}

}  // namespace

bool LoadProfile(const std::string& text, const std::string& baseDir, Profile& profile, std::string& error) {
    if (ReadProfile(text, baseDir, profile, error)) return true;
    // ReadProfile's errors, whichever section they come from, pass through this one place, so
    // OneLine is applied to them all.
    error = hostlib::OneLine(error);
    return false;
}

bool LoadProfileFile(const std::string& path, Profile& profile, std::string& error) {
    std::string text;
    if (!hostlib::ReadWholeFile(path, text)) {
        error = "cannot read the board profile";
        return false;
    }
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
    return LoadProfile(text, dir, profile, error);
}

// The built-in text goes through the same parser and checks as a user's file.
Profile DefaultProfile() {
    Profile p;
    std::string error;
    LoadProfile(DefaultProfileText(), "", p, error);
    return p;
}

// Repeats only the checks between sections, for a profile already in memory; the ranges of single
// keys are tested during parsing and not here.
bool CheckProfile(const Profile& profile, std::string& error) { return CheckWhole(profile, error); }

}  // namespace vboard
