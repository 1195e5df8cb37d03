/*
 * Checks the program's exit paths. fatalError and the toolkit failures that lead to it run in a
 * forked child whose standard output is piped back, so the message and exit code can be compared
 * exactly. dosShell runs with a recording command interpreter and a controlled COMSPEC. These
 * tests check which screen the interpreter sees and what the program gets back afterwards.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// The leak checker comes with AddressSanitizer; only a build that links it
// can switch it off (the header alone may be there in any build).
#if defined(__SANITIZE_ADDRESS__)
#define TLYT_LEAK_CHECKER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define TLYT_LEAK_CHECKER 1
#endif
#endif
#ifdef TLYT_LEAK_CHECKER
#include <sanitizer/lsan_interface.h>
// Allocations made after this call on the calling thread are not reported as leaks.
#define TLYT_LEAK_CHECKS_OFF() __lsan_disable()
#else
// Without the leak checker the macro expands to an expression that does nothing.
#define TLYT_LEAK_CHECKS_OFF() ((void)0)
#endif

#include "ui/containers.h"
#include "ui/files.h"
#include "ui/popup.h"
#include "ui/scrolling.h"
#include "ui/shell.h"
#include "ui/strings.h"
#include "ui_test_support.h"

namespace ui {
namespace {

struct ChildResult {
    // Stays -1 when the pipe cannot be made or the child ends without a normal exit.
    int exitCode = -1;
    std::string output;
};

// Runs `body` in a child process; its standard output and exit code.
ChildResult runInChild(const std::function<void()>& body) {
    // Flushed before fork so that output still buffered in the parent is not written a second time
    // by the child.
    std::fflush(stdout);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        // A fatal stop ends the program with its memory still in use; the
        // leak checker must not turn that exit into a different one.
        TLYT_LEAK_CHECKS_OFF();
        close(pipeFds[0]);
        // The child's standard output now goes into the pipe.
        dup2(pipeFds[1], STDOUT_FILENO);
        body();
        std::fflush(stdout);
        // _exit skips atexit handlers, so a body that returns gives code 0, and
        // reportDisplayAtExit's handler prints only if the body ends the process some other way.
        _exit(0);
    }
    // The parent closes its write end so that read sees end of file once the child has exited;
    // otherwise the loop would wait forever.
    close(pipeFds[1]);
    ChildResult result;
    char buffer[256];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
    close(pipeFds[0]);
    int status = 0;
    // The child is reaped only after the pipe is drained, so a child writing more than the pipe
    // holds is never left waiting for a reader.
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string fatalLine(const char* message) {
    // The exact text expected on standard output, with a blank line before it.
    return std::string("\nQX Fatal Error Encountered:  \"") + message + "\"\n";
}

// After the message: what the display and cursor showed at exit.
void reportDisplayAtExit() {
    // The handler runs at process exit and prints the first display character and the 1-based
    // cursor column and row as the program left them.
    std::atexit([] {
        uint8_t row, column;
        pc::video::getCursorPosition(row, column);
        std::printf("[%c %d,%d]", pc::video::memory()[0], column + 1, row + 1);
    });
}

class FatalErrorTest : public test::ToolkitTest {};

TEST_F(FatalErrorTest, RestoresTheDosScreenPrintsTheLineAndExits255) {
    ChildResult r = runInChild([this] {
        Screen* screen = startScreen();
        writeText(screen, "P", 1, 1, 0);
        setCursor(screen, 40, 20);
        reportDisplayAtExit();
        fatalError("no mem for menu");
    });
    EXPECT_EQ(r.exitCode, 255);
    // 'D' at column 8, row 6 is the restored DOS screen, not the program's "P" at 40,20.
    EXPECT_EQ(r.output, fatalLine("no mem for menu") + "[D 8,6]");
}

TEST_F(FatalErrorTest, BeforeTheScreenExistsTheDisplayIsLeftAlone) {
    ChildResult r = runInChild([] {
        // No screen has been started, so nothing should restore or clear the display.
        pc::video::memory()[0] = 'X';
        reportDisplayAtExit();
        fatalError("vector out of memory");
    });
    EXPECT_EQ(r.exitCode, 255);
    EXPECT_EQ(r.output, fatalLine("vector out of memory") + "[X 1,1]");
}

TEST_F(FatalErrorTest, EveryToolkitFailureEndsThisWay) {
    struct Case {
        const char* message;
        std::function<void()> failure;
    } cases[] = {
        {"00300 out of string mem", [] { failAllocationsFrom(300); String::withRoom(299); }},
        {"00041 out of string mem rn",
         [] {
             String text, forty(40, 'x');
             failAllocationsFrom(41);
             text.append(forty);
         }},
        {"vector out of memory", [] { failAllocationsFrom(1); ByteVector v; }},
        {"vector out of memory: 36",
         [] {
             ByteVector v;
             failAllocationsFrom(36);
             byteAt(v, 20);
         }},
        {"out of screen memory", [] { failAllocationsFrom(10); saveScreenArea(theScreen(), Rect(1, 1, 10, 10)); }},
        {"SBB out of mem", [] { failAllocationsFrom(1000); createScrollBackBuffer(80, 0); }},
        {"cannot create a scroll bar with less than two steps", [] { createScrollBar(theScreen(), 1, 0, true); }},
        {"cannot create scroll bar of height less than 2",
         [] { createScrollBar(openWindow(theScreen(), 1, 1, 5, 0, 0), 5, 0, true); }},
        {"cannot create scroll bar of width less than 2",
         [] { createScrollBar(openWindow(theScreen(), 1, 1, 1, 5, 0), 5, 0, false); }},
        {"/nonexistent/NOFILE.TXT missing", [] { lfOpen("/nonexistent/NOFILE.TXT", BF_OPEN_READ, 0); }},
    };
    // In the string cases the number in the message is the allocation size made to fail, one more
    // than the characters asked for: room for 299 needs 300, and appending 40 needs 41.
    for (const Case& c : cases) {
        // c is captured by reference, which holds because runInChild waits for the child before
        // returning. Each child starts a screen first, so every failure happens with the display
        // in use.
        ChildResult r = runInChild([&] {
            startScreen();
            c.failure();
        });
        EXPECT_EQ(r.exitCode, 255) << c.message;
        // The output must be exactly the fatal line, so no failure prints anything before it.
        EXPECT_EQ(r.output, fatalLine(c.message));
    }
}

class ShellTest : public test::ToolkitTest {
protected:
    // A command interpreter that clears the screen and leaves the cursor at
    // the top, noting what the display showed when it started.
    struct ClearingShell : pc::CommandInterpreter {
        int runs = 0;
        std::string program;
        uint8_t shownAtStart = 0;
        std::string cursorAtStart;
        // Records the program name, the first display character and the 1-based cursor at entry,
        // then resets the video so the program must cope with a cleared display.
        int run(const std::string& name) override {
            ++runs;
            program = name;
            shownAtStart = pc::video::memory()[0];
            uint8_t row, column;
            pc::video::getCursorPosition(row, column);
            cursorAtStart = std::to_string(column + 1) + "," + std::to_string(row + 1);
            pc::video::resetVideo();
            return 0;
        }
    } shell;

    void SetUp() override {
        ToolkitTest::SetUp();
        // Installs the recording interpreter for dosShell to call.
        pc::setCommandInterpreter(&shell);
        const char* comspec = std::getenv("COMSPEC");
        if (comspec) savedComspec_ = comspec;
        hadComspec_ = comspec != nullptr;
    }
    void TearDown() override {
        // COMSPEC is put back, or removed if it was unset, so one test's value does not reach
        // later tests.
        if (hadComspec_) setenv("COMSPEC", savedComspec_.c_str(), 1);
        else unsetenv("COMSPEC");
        ToolkitTest::TearDown();
    }

    std::string savedComspec_;
    bool hadComspec_ = false;
};

TEST_F(ShellTest, TheShellSeesTheDosScreenAndLeavesItForTheExit) {
    setenv("COMSPEC", "/bin/sh", 1);
    Screen* screen = startScreen();
    writeText(screen, "program screen", 1, 1, 0);
    setCursor(screen, 30, 10);
    uint8_t before[4000];
    std::memcpy(before, pc::video::memory(), sizeof before);

    testing::internal::CaptureStdout();
    dosShell();
    // The prompt is the only thing written to standard output.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\ntype  EXIT  when done\n");
    EXPECT_EQ(shell.runs, 1);
    EXPECT_EQ(shell.program, "/bin/sh");
    // The interpreter sees the DOS screen, not the program's.
    EXPECT_EQ(shell.shownAtStart, 'D');
    EXPECT_EQ(shell.cursorAtStart, "8,6");
    // After the shell returns, the program's display and cursor come back exactly, even though the
    // shell cleared them.
    EXPECT_EQ(std::memcmp(before, pc::video::memory(), sizeof before), 0);
    EXPECT_EQ(cursor(), "30,10");

    // The DOS screen kept for exit is now what the shell left: a cleared display with the cursor
    // at 1,1.
    restoreDosScreen(screen);
    EXPECT_EQ(charAt(1, 1), ' ');
    EXPECT_EQ(cursor(), "1,1");
}

TEST_F(ShellTest, WithoutComspecNothingRuns) {
    // An empty COMSPEC counts as none.
    setenv("COMSPEC", "", 1);
    Screen* screen = startScreen();
    writeText(screen, "program", 1, 1, 0);
    testing::internal::CaptureStdout();
    dosShell();
    // Read only to end the capture.
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(shell.runs, 0);
    EXPECT_EQ(text(1, 1, 7), "program");
    restoreDosScreen(screen);
    // The DOS screen kept at startup is still there.
    EXPECT_EQ(charAt(1, 1), 'D');
}

TEST_F(ShellTest, SnapshotsPutTheDisplayBack) {
    Screen* screen = startScreen();
    writeText(screen, "kept", 1, 3, 0);
    ScreenSnapshot* snapshot = takeSnapshot();
    fillScreen('z', 0x70);
    // Destroying with true puts the saved display back, attributes included.
    destroySnapshot(snapshot, true);
    EXPECT_EQ(text(3, 1, 4), "kept");
    EXPECT_EQ(attrAt(1, 3), 14);
}

}  // namespace
}  // namespace ui
