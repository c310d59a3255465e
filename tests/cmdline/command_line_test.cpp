// CommandLine: option and prefix lookups in any letter case, the /ROM: value
// and its cut, empty arguments, long command lines and an exhausted heap.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "app/command_line.h"

// Array allocations (the slot array and every String buffer) can be made to
// fail after a number of successes. The array forms forward to the scalar
// ones so that new[] and delete[] stay paired under any sanitizer.
namespace {
int gArrayNewsLeft = -1;  // -1: never fail
}

void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    if (gArrayNewsLeft == 0) {
        return nullptr;
    }
    if (gArrayNewsLeft > 0) {
        --gArrayNewsLeft;
    }
    return ::operator new(size, tag);
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }

namespace {

// argv as main receives it: the program's path first.
class Argv {
public:
    explicit Argv(std::vector<std::string> args) : texts(std::move(args)) {
        pointers.push_back("C:\\UTIL\\FLASH.EXE");
        for (const std::string& t : texts) pointers.push_back(t.c_str());
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(pointers.size()) - 1; }
    const char* const* argv() const { return pointers.data(); }

private:
    std::vector<std::string> texts;
    std::vector<const char*> pointers;
};

std::string Text(const String& s) { return std::string(s.CStr()); }

struct IndexCase {
    const char* asked;
    int16_t option;  // IndexOfOption
    int16_t prefix;  // IndexOfPrefix
};

TEST(CommandLine, OptionsAndPrefixesMatchInAnyLetterCase) {
    Argv a({"/x", "/c", "/C", "/CX", "/Nr", "/ROMFILE", "/rom:Bios.Rom", "\xE9"});
    CommandLine line(a.argc(), a.argv());
    ASSERT_TRUE(line.IsComplete());
    ASSERT_EQ(line.ArgumentCount(), 8);

    const IndexCase cases[] = {
        {"/C", 1, 1},  // /c and /C: the first one wins; /c also begins /CX
        {"/c", 1, 1},     {"/X", 0, 0},
        {"/nR", 4, 4},    {"/CX", 3, 3},  // /CX is its own option, not /C
        {"/ROM:", -1, 6},                 // /ROMFILE is not /ROM:
        {"/ROM", -1, 5},  {"/ROM:BIOS.ROM", 6, 6},
        {"/Q", -1, -1},   {"/", -1, 0},
        {"\xC9", -1, -1},  // only a-z are folded, not bytes above 7Fh
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(line.IndexOfOption(c.asked), c.option);
        EXPECT_EQ(line.HasOption(c.asked), c.option != -1);
        EXPECT_EQ(line.IndexOfPrefix(c.asked), c.prefix);
    }
}

TEST(CommandLine, ValueAfterPrefixKeepsTheCaseAndCutsTheStoredArgument) {
    Argv a({"/ROMFILE", "/rom:Bios.Rom", "/Rom:Other.bin"});
    CommandLine line(a.argc(), a.argv());
    EXPECT_EQ(Text(line.ArgumentWithPrefix("/ROM:")), "/rom:Bios.Rom");
    EXPECT_EQ(Text(line.ValueAfterPrefix("/ROM:")), "Bios.Rom");

    // The argument now holds only the value, so /ROM: is found further on.
    EXPECT_EQ(line.IndexOfOption("bios.rom"), 1);
    EXPECT_EQ(Text(line.ArgumentWithPrefix("/ROM:")), "/Rom:Other.bin");
    EXPECT_EQ(Text(line.ValueAfterPrefix("/rom:")), "Other.bin");
    EXPECT_EQ(line.IndexOfPrefix("/ROM:"), -1);
    EXPECT_TRUE(line.ValueAfterPrefix("/ROM:").IsEmpty());
    EXPECT_EQ(Text(line.ArgumentWithPrefix("/ROMF")), "/ROMFILE");
}

TEST(CommandLine, PrefixAloneGivesAnEmptyValue) {
    Argv a({"/S", "/ROM:"});
    CommandLine line(a.argc(), a.argv());
    EXPECT_EQ(line.IndexOfPrefix("/ROM:"), 1);
    String value = line.ValueAfterPrefix("/ROM:");
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_EQ(value.Length(), 0);
}

TEST(CommandLine, ContainmentLooksAnywhereInTheArgument) {
    Argv a({"/S", "bios.rom", "/rom:x.ROM"});
    CommandLine line(a.argc(), a.argv());
    EXPECT_EQ(line.IndexContaining(".Rom"), 1);
    EXPECT_EQ(line.IndexContaining("X.R"), 2);
    EXPECT_EQ(line.IndexContaining("z"), -1);
    EXPECT_EQ(line.IndexNotContaining("/"), 1);
    EXPECT_EQ(line.IndexNotContaining("o"), 0);
    EXPECT_EQ(line.IndexNotContaining(""), -1);  // every non-empty text contains the empty one
}

TEST(CommandLine, EmptyArgumentsPassOnlyTheNotContainingTest) {
    Argv a({"", "/A", ""});
    CommandLine line(a.argc(), a.argv());
    ASSERT_EQ(line.ArgumentCount(), 3);
    EXPECT_EQ(line.IndexOfPrefix(""), 1);
    EXPECT_EQ(line.IndexContaining(""), 1);
    EXPECT_EQ(line.IndexNotContaining("/A"), 0);
    EXPECT_EQ(line.IndexNotContaining(""), 0);
    EXPECT_EQ(line.IndexContaining("/"), 1);
    // Two texts of stored length 0 are equal.
    EXPECT_EQ(line.IndexOfOption(""), 0);
    EXPECT_EQ(line.IndexOfOption("/a"), 1);
}

TEST(CommandLine, NoArgumentsAnswerEveryLookupWithNothing) {
    const char* const onlyProgram[] = {"C:\\FLASH.EXE", nullptr};
    const char* const none[] = {nullptr};
    struct Case {
        const char* name;
        int argc;
        const char* const* argv;
    } const cases[] = {{"program only", 1, onlyProgram}, {"argc 0", 0, none}, {"null argv", 3, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandLine line(c.argc, c.argv);
        EXPECT_EQ(line.ArgumentCount(), 0);
        EXPECT_FALSE(line.HasOption("/?"));
        EXPECT_EQ(line.IndexOfOption(""), -1);
        EXPECT_EQ(line.IndexOfPrefix("/ROM:"), -1);
        EXPECT_EQ(line.IndexContaining(""), -1);
        EXPECT_EQ(line.IndexNotContaining("x"), -1);
        EXPECT_TRUE(line.ValueAfterPrefix("/ROM:").IsEmpty());
        EXPECT_TRUE(line.ArgumentWithPrefix("").IsEmpty());
    }
}

TEST(CommandLine, KeepsEveryArgumentOfALongCommandLine) {
    for (int count : {16, 17, 20, 60}) {
        SCOPED_TRACE(count);
        std::vector<std::string> args;
        for (int i = 1; i < count; ++i) args.push_back("file" + std::to_string(i));
        args.push_back("/nr");
        Argv a(args);
        CommandLine line(a.argc(), a.argv());
        ASSERT_TRUE(line.IsComplete());
        EXPECT_EQ(line.ArgumentCount(), count);
        EXPECT_TRUE(line.HasOption("/NR"));
        EXPECT_EQ(line.IndexOfOption("/NR"), count - 1);
        EXPECT_EQ(line.IndexContaining("FILE1"), 0);
        EXPECT_EQ(line.IndexNotContaining("FILE"), count - 1);
    }
}

TEST(CommandLine, AnExhaustedHeapIsReportedNotCrashed) {
    Argv a({"/X", "/NR"});
    // The heap gives out after `allowed` allocations, at every step of the
    // construction in turn: a list that says it is complete has every
    // option, and one that lost any says so.
    bool sawIncomplete = false;
    bool sawComplete = false;
    for (int allowed = 0; allowed <= 12; ++allowed) {
        SCOPED_TRACE(allowed);
        gArrayNewsLeft = allowed;
        CommandLine* line = new (std::nothrow) CommandLine(a.argc(), a.argv());
        gArrayNewsLeft = -1;
        ASSERT_NE(line, nullptr);
        if (line->IsComplete()) {
            sawComplete = true;
            EXPECT_EQ(line->IndexOfOption("/X"), 0);
            EXPECT_EQ(line->IndexOfOption("/NR"), 1);
        } else {
            sawIncomplete = true;
        }
        if (allowed == 0) {
            EXPECT_FALSE(line->IsComplete());
            EXPECT_EQ(line->ArgumentCount(), 0);
        }
        delete line;
    }
    EXPECT_TRUE(sawIncomplete);
    EXPECT_TRUE(sawComplete);
}

}  // namespace
