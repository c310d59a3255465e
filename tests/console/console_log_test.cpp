// ConsoleLog: the tee to screen, redirected standard output and log file, the
// sink switches, the colours, the manipulators and the hand-back of std::cout.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <sstream>
#include <string>

#include "platform/host/machine.h"
#include "tests/console/console_machine.h"
#include "tests/support/files.h"  // ReadText, WriteText
#include "text/console_log.h"

namespace {

using consoletest::ConsoleMachine;
using consoletest::RecordingBuffer;
using consoletest::Trace;
using Device = ConsoleMachine::Device;

// std::cout starts each test on a recording buffer, which plays standard
// output's previous buffer; the machine captures the screen.
class ConsoleLogTest : public ::testing::Test {
protected:
    ConsoleLogTest() : machine(&trace), stdoutBuffer(&trace) {}

    void SetUp() override {
        platform::SetMachine(&machine);
        originalBuffer = std::cout.rdbuf(&stdoutBuffer);
        gConsoleLog = nullptr;
    }

    void TearDown() override {
        delete log;
        gConsoleLog = nullptr;
        std::cout.rdbuf(originalBuffer);
        std::cout.clear();
        platform::SetMachine(nullptr);
        for (const std::string& path : files) remove(path.c_str());
    }

    ConsoleLog* Create(Device device) {
        machine.device = device;
        log = new ConsoleLog();
        gConsoleLog = log;
        return log;
    }

    std::string TempPath(const char* name) {
        std::string path = ::testing::TempDir() + "tovrin-console-" + name + "-" + std::to_string(getpid());
        remove(path.c_str());
        files.push_back(path);
        return path;
    }

    // Deletes the ConsoleLog, as the driver's cleanup does.
    void Release() {
        delete log;
        log = nullptr;
    }

    Trace trace;
    ConsoleMachine machine;
    RecordingBuffer stdoutBuffer;
    std::streambuf* originalBuffer = nullptr;
    ConsoleLog* log = nullptr;
    std::vector<std::string> files;
};

TEST_F(ConsoleLogTest, RedirectedStdoutReceivesEachCharacterRightAfterTheScreen) {
    Create(Device::kFile);
    ASSERT_TRUE(log->IsRedirected());
    std::cout << "AB\nC" << std::flush;
    // The screen gets CR LF for the line feed, the file the line feed alone.
    EXPECT_EQ(trace.events, std::string("cAsAcBsBc\rc\ns\ncCsC"));
    EXPECT_EQ(stdoutBuffer.text, "AB\nC");
    EXPECT_EQ(stdoutBuffer.syncs, 1);
}

struct DeviceCase {
    const char* name;
    Device device;
    bool redirected;
};

class ConsoleLogDeviceTest : public ConsoleLogTest, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(ConsoleLogDeviceTest, OnlyAFileOnHandleOneGetsTheText) {
    Create(GetParam().device);
    std::cout << "text\n";
    EXPECT_EQ(log->IsRedirected(), GetParam().redirected);
    EXPECT_EQ(machine.Screen(), "text\r\n");
    EXPECT_EQ(stdoutBuffer.text, GetParam().redirected ? "text\n" : "");
}

INSTANTIATE_TEST_SUITE_P(Handles, ConsoleLogDeviceTest,
                         ::testing::Values(DeviceCase{"File", Device::kFile, true},
                                           DeviceCase{"NullDevice", Device::kNullDevice, false},
                                           DeviceCase{"Console", Device::kConsole, false},
                                           DeviceCase{"QueryFails", Device::kQueryFails, false}),
                         [](const ::testing::TestParamInfo<DeviceCase>& info) { return info.param.name; });

TEST_F(ConsoleLogTest, ConsoleOffWhileRedirectedWritesTheFileOnly) {
    Create(Device::kFile);
    std::cout << "a" << ConsoleOff << "b" << ConsoleOn << "c";
    EXPECT_EQ(machine.Screen(), "ac");
    EXPECT_EQ(stdoutBuffer.text, "abc");
}

TEST_F(ConsoleLogTest, WithEverySinkOffCharactersAreTakenAndDropped) {
    Create(Device::kNullDevice);
    log->DisableConsole();
    EXPECT_EQ(log->sputc('x'), 'x');
    // A byte above 7Fh comes back as itself, never as end of file.
    EXPECT_EQ(log->sputc('\xFF'), 0xFF);
    EXPECT_EQ(log->pubsync(), 0);
    std::cout << "more" << std::endl;
    EXPECT_TRUE(std::cout.good());
    EXPECT_TRUE(machine.cells.empty());
    EXPECT_EQ(stdoutBuffer.text, "");
}

TEST_F(ConsoleLogTest, SyncFailsWhenAnySinkFails) {
    Create(Device::kFile);
    stdoutBuffer.syncResult = -1;
    EXPECT_EQ(log->pubsync(), -1);
    EXPECT_EQ(stdoutBuffer.syncs, 1);

    // A failed flush marks the stream bad, as flushing any stream does.
    std::cout << std::flush;
    EXPECT_TRUE(std::cout.bad());
    std::cout.clear();

    // The log sink comes after standard output: a log that never opened
    // reports success, which does not hide the failure before it.
    log->OpenLog((::testing::TempDir() + "no-such-folder/x.log").c_str());
    EXPECT_EQ(log->pubsync(), -1);
    EXPECT_EQ(stdoutBuffer.syncs, 3);
    stdoutBuffer.syncResult = 0;
    EXPECT_EQ(log->pubsync(), 0);
    EXPECT_EQ(stdoutBuffer.syncs, 4);
}

TEST_F(ConsoleLogTest, ColoursReachTheScreenOnlyAndKeepTheBackground) {
    machine.State().attribute = 0x17;  // light grey on blue
    Create(Device::kFile);
    std::cout << TextColour(14) << "Hi" << TextColour(7) << "x" << BackColour(4) << "y";
    log->PrintColoured(12, "E");
    std::cout << "z";

    struct Expected {
        char c;
        uint8_t attribute;
    } const expected[] = {{'H', 0x1E}, {'i', 0x1E}, {'x', 0x17}, {'y', 0x47}, {'E', 0x4C}, {'z', 0x47}};
    ASSERT_EQ(machine.cells.size(), sizeof expected / sizeof expected[0]);
    for (size_t i = 0; i < machine.cells.size(); ++i) {
        EXPECT_EQ(machine.cells[i].c, expected[i].c) << i;
        EXPECT_EQ(machine.cells[i].attribute, expected[i].attribute) << i;
    }
    EXPECT_EQ(stdoutBuffer.text, "HixyEz");
    EXPECT_EQ(log->ConsoleAttribute(), 0x47);
}

TEST_F(ConsoleLogTest, InColourPrintsThroughTheStandardOutputStream) {
    Create(Device::kFile);
    std::ostringstream other;
    other << InColour(14, "banner");
    EXPECT_EQ(other.str(), "");
    EXPECT_EQ(machine.Screen(), "banner");
    EXPECT_EQ(machine.cells.front().attribute, 0x0E);
    EXPECT_EQ(log->ConsoleAttribute(), 0x07);
    EXPECT_EQ(stdoutBuffer.text, "banner");
}

TEST_F(ConsoleLogTest, ConsoleStateIsAppliedAgainAtTheFirstCharacterOnly) {
    machine.State() = ConsoleState{2, 1, 77, 23, 0x1F, 5, 3, 0x0D0E};
    Create(Device::kNullDevice);
    machine.State() = ConsoleState{0, 0, 79, 24, 0x07, 0, 20, 0x0607};  // printf moved on
    ASSERT_TRUE(machine.applied.empty());

    std::cout << "a";
    ASSERT_EQ(machine.applied.size(), 1u);
    const ConsoleState& s = machine.applied[0];
    EXPECT_EQ(s.windowLeft, 2);
    EXPECT_EQ(s.windowTop, 1);
    EXPECT_EQ(s.windowRight, 77);
    EXPECT_EQ(s.windowBottom, 23);
    EXPECT_EQ(s.attribute, 0x1F);
    EXPECT_EQ(s.cursorColumn, 5);
    EXPECT_EQ(s.cursorRow, 3);
    EXPECT_EQ(s.cursorShape, 0x0D0E);
    EXPECT_EQ(machine.cells[0].attribute, 0x1F);

    std::cout << "bc";
    EXPECT_EQ(machine.applied.size(), 1u);
}

TEST_F(ConsoleLogTest, AFirstColourChangeAppliesTheCapturedStateToo) {
    machine.State() = ConsoleState{0, 0, 79, 24, 0x17, 4, 4, 0x0607};
    Create(Device::kNullDevice);
    machine.State().cursorRow = 9;
    std::cout << TextColour(14);
    ASSERT_FALSE(machine.applied.empty());
    EXPECT_EQ(machine.applied[0].cursorRow, 4);
    EXPECT_EQ(machine.State().attribute, 0x1E);
}

TEST_F(ConsoleLogTest, LogFileGetsPlainTextWithBareLineFeeds) {
    std::string path = TempPath("plain");
    Create(Device::kNullDevice);
    std::cout << "a" << LogTo(path.c_str()) << TextColour(14) << "b\nc" << LogOff << "d" << LogOn << "e";
    Release();
    EXPECT_EQ(ReadText(path), "b\nce");
    EXPECT_EQ(machine.Screen(), "ab\r\ncde");
}

TEST_F(ConsoleLogTest, LogModeEmptiesByDefaultAndAppendsWithApp) {
    struct Case {
        const char* name;
        bool append;
        const char* expected;
    } const cases[] = {{"default", false, "new\n"}, {"append", true, "old\nnew\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = TempPath(c.name);
        WriteText(path, "old\n");
        Create(Device::kNullDevice);
        if (c.append) {
            std::cout << LogTo(path.c_str(), std::ios_base::app);
        } else {
            std::cout << LogTo(path.c_str());
        }
        std::cout << "new\n";
        Release();
        EXPECT_EQ(ReadText(path), c.expected);
    }
}

TEST_F(ConsoleLogTest, ConstructorsWithAFileNameOpenTheLog) {
    std::string first = TempPath("ctor1");
    std::string second = TempPath("ctor2");
    WriteText(second, "kept ");
    machine.device = Device::kNullDevice;
    log = new ConsoleLog(first.c_str());
    std::cout << "one";
    Release();
    log = new ConsoleLog(second.c_str(), std::ios_base::app);
    std::cout << "two";
    Release();
    EXPECT_EQ(ReadText(first), "one");
    EXPECT_EQ(ReadText(second), "kept two");
}

TEST_F(ConsoleLogTest, ALogThatCannotOpenDropsItsCharactersQuietly) {
    Create(Device::kFile);
    std::cout << LogTo((::testing::TempDir() + "no-such-folder/x.log").c_str()) << "still here" << std::endl;
    EXPECT_TRUE(std::cout.good());
    EXPECT_EQ(machine.Screen(), "still here\r\n");
    EXPECT_EQ(stdoutBuffer.text, "still here\n");
}

TEST_F(ConsoleLogTest, ASecondLogToKeepsTheFirstFileOpen) {
    std::string first = TempPath("first");
    std::string second = TempPath("second");
    Create(Device::kNullDevice);
    std::cout << LogTo(first.c_str()) << "1" << LogTo(second.c_str()) << "2";
    Release();
    EXPECT_EQ(ReadText(first), "12");
    EXPECT_NE(access(second.c_str(), F_OK), 0);
}

TEST_F(ConsoleLogTest, ManipulatorsActOnTheActiveLogWhateverStreamTheyEnter) {
    Create(Device::kNullDevice);
    std::ostringstream other;
    other << ConsoleOff << TextColour(10);
    EXPECT_EQ(other.str(), "");
    std::cout << "hidden" << ConsoleOn << "shown";
    EXPECT_EQ(machine.Screen(), "shown");
    EXPECT_EQ(machine.cells[0].attribute, 0x0A);
}

TEST_F(ConsoleLogTest, WithoutAConsoleLogManipulatorsChangeNothing) {
    std::string path = TempPath("none");
    std::ostringstream out;
    out.width(5);
    out << TextColour(14) << BackColour(1) << ConsoleOff << ConsoleOn << LogOn << LogOff << LogTo(path.c_str())
        << InColour(12, "lost") << "a"
        << "b";
    EXPECT_TRUE(out.good());
    EXPECT_EQ(out.str(), "    ab");  // the width still applies to the first insertion after them
    std::cout << TextColour(14) << "plain";
    EXPECT_EQ(stdoutBuffer.text, "plain");
    EXPECT_TRUE(machine.cells.empty());
    EXPECT_TRUE(machine.applied.empty());
    EXPECT_NE(access(path.c_str(), F_OK), 0);
}

TEST_F(ConsoleLogTest, AttachAndDestructionReinitialiseStdout) {
    std::cout.flags(std::ios_base::hex | std::ios_base::showbase);
    std::cout.width(9);
    std::cout.precision(3);
    std::cout.fill('*');
    std::cout.tie(&std::cerr);
    std::cout.setstate(std::ios_base::failbit);

    auto expectFresh = [](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_TRUE(std::cout.good());
        EXPECT_EQ(std::cout.flags(), std::ios_base::skipws);
        EXPECT_EQ(std::cout.width(), 0);
        EXPECT_EQ(std::cout.precision(), 0);
        EXPECT_EQ(std::cout.fill(), ' ');
        EXPECT_EQ(std::cout.tie(), nullptr);
    };

    Create(Device::kFile);
    EXPECT_EQ(std::cout.rdbuf(), log);
    expectFresh("attached");

    std::cout << "x";
    std::cout.fill('#');
    std::cout.width(4);
    int syncsBefore = stdoutBuffer.syncs;
    Release();
    EXPECT_EQ(std::cout.rdbuf(), &stdoutBuffer);
    expectFresh("released");
    EXPECT_EQ(stdoutBuffer.syncs, syncsBefore);  // the destructor does not flush
    EXPECT_EQ(gConsoleLog, nullptr);

    std::cout << "y" << TextColour(14) << "z";
    EXPECT_EQ(stdoutBuffer.text, "xyz");
    EXPECT_EQ(machine.Screen(), "x");
}

// printf and std::cout share a redirected standard output in program order.
// The child process writes into a real file on fd 1.
TEST(ConsoleLogOrder, PrintfAndCoutReachARedirectedFileInProgramOrder) {
    char path[] = "/tmp/tovrin-order-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    fflush(stdout);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ConsoleMachine machine;
        machine.device = Device::kRealHandle;
        platform::SetMachine(&machine);
        if (dup2(fd, 1) < 0) _exit(3);
        gConsoleLog = new ConsoleLog();
        if (!gConsoleLog->IsRedirected()) _exit(4);
        printf("1");
        std::cout << "2";
        printf("3");
        std::cout << InColour(14, "4") << std::endl;
        printf("5\n");
        std::cout << "6\n";
        delete gConsoleLog;
        std::cout << "7\n";
        fflush(stdout);
        _exit(machine.Screen() == "24\r\n6\r\n" ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    close(fd);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadText(path), "1234\n5\n6\n7\n");
    remove(path);
}

}  // namespace
