// The console refuses to start, clearly and without touching anything, when
// it cannot show the PC's screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "host/console.h"
#include "host/terminal_state.h"

namespace {

// Sets LC_ALL for its own lifetime; on destruction it puts the old value back, or removes the
// variable if it was unset before.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* value) {
        if (const char* old = std::getenv("LC_ALL")) {
            old_ = old;
            had_ = true;
        }
        setenv("LC_ALL", value, 1);
    }
    ~ScopedLocale() {
        if (had_) {
            setenv("LC_ALL", old_.c_str(), 1);
        } else {
            unsetenv("LC_ALL");
        }
    }

private:
    std::string old_;
    // Tells an unset LC_ALL apart from one set to an empty string, which old_ alone cannot do.
    bool had_ = false;
};

TEST(Console, NeedsAUtf8Locale) {
    // localeIsUtf8 fills this with the locale's character set name, which the error from start
    // must quote.
    std::string charset;
    {
        ScopedLocale locale("C.UTF-8");
        EXPECT_TRUE(host::terminal::localeIsUtf8(charset));
    }
    ScopedLocale locale("C");
    EXPECT_FALSE(host::terminal::localeIsUtf8(charset));
    host::Console console;
    std::string error;
    EXPECT_FALSE(console.start(error));
    EXPECT_FALSE(console.running());
    EXPECT_NE(error.find("UTF-8 locale"), std::string::npos) << error;
    EXPECT_NE(error.find(charset), std::string::npos) << error;
}

TEST(Console, NeedsATerminal) {
    // A new session has no controlling terminal.
    pid_t pid = fork();
    if (pid == 0) {
        // setsid makes the child the leader of a new session, with no controlling terminal.
        setsid();
        // The locale check passes here, so a failure can only come from the missing terminal.
        setenv("LC_ALL", "C.UTF-8", 1);
        host::Console console;
        std::string error;
        bool started = console.start(error);
        // _exit skips the test framework's exit handlers in the forked copy; the exit status alone
        // carries the verdict back to the parent.
        _exit(!started && error.find("needs a terminal") != std::string::npos ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The child passes only if it exited normally with status 0.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
