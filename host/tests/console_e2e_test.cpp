// The console in a real terminal: a small program using it runs under a
// private tmux server at 80x25; its screen and the keys tmux types are read
// back, and the terminal must be as it was after every way out.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Returns everything the command wrote on standard output through the shell; an empty string if
// popen fails, and the exit status is never checked.
std::string run(const std::string& command) {
    std::string out;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// An empty string when the file does not exist yet, which lets the hang-up test poll for the note.
std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ConsoleE2e : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipped rather than failed; dir_ stays empty, so TearDown does nothing.
        if (run("command -v tmux").empty()) GTEST_SKIP() << "tmux is not installed";
        char templ[] = "/tmp/tlyt-console-e2e-XXXXXX";
        dir_ = mkdtemp(templ);
        // Every tmux command uses this prefix: a private socket in the temporary directory keeps
        // the server apart from the user's own tmux, and -f /dev/null skips any configuration
        // file.
        tmux_ = "LANG=C.UTF-8 tmux -S " + dir_ + "/tmux.sock -f /dev/null ";
    }
    void TearDown() override {
        if (dir_.empty()) return;
        // Ending the server also ends the demo and the closing sleep of the script.
        run(tmux_ + "kill-server 2>/dev/null");
        run("rm -rf '" + dir_ + "'");
    }

    // Starts the demo in a shell that notes the terminal settings before and
    // after, the demo's process id and its exit status.
    void startDemo(const std::string& extraEnvironment = "") {
        std::string d = dir_;
        std::ofstream script(d + "/run.sh");
        // The demo runs in the background so that $! is its own pid for the signal tests, and wait
        // gives its status. Its input is /dev/tty because a background job of a non-interactive sh
        // reads /dev/null. The final sleep keeps the pane alive for the checks.
        script << "stty -g > " << d << "/before\n"
               << "echo BEFORE-MARK\n"
               << extraEnvironment << " " << TLYT_CONSOLE_DEMO << " " << d << "/note </dev/tty &\n"
               << "echo $! > " << d << "/pid\n"
               << "wait $!\n"
               << "echo $? > " << d << "/status\n"
               << "stty -g > " << d << "/after\n"
               << "echo AFTER-MARK\n"
               << "exec sleep 600\n";
        script.close();
        // With the status line off, the whole 80x25 pane is the demo's screen; the chained set
        // command is separated by an escaped semicolon.
        run(tmux_ + "new-session -d -x 80 -y 25 -e TERM=tmux-256color -e COLORTERM=truecolor " +
            "-e LANG=C.UTF-8 -e TLYT_SPEAKER=none 'sh " + d + "/run.sh' \\; set -g status off");
        // The pid is read only after the title is on screen, long after the script wrote it.
        ASSERT_TRUE(waitForScreen("Tallyterm console demo")) << screen();
        pid_ = std::stoi(readFile(d + "/pid"));
    }

    // With -e the capture keeps the SGR escapes, so colours can be checked.
    std::string screen(bool escapes = false) {
        return run(tmux_ + "capture-pane -p" + (escapes ? " -e" : "") + " 2>/dev/null");
    }
    std::string display(const std::string& format) { return run(tmux_ + "display -p '" + format + "'"); }
    void keys(const std::string& keys) { run(tmux_ + "send-keys " + keys); }

    // Polls up to 200 times, 50 ms apart, about ten seconds. It returns false instead of failing,
    // so each caller chooses ASSERT or EXPECT.
    bool waitFor(const std::function<bool()>& done) {
        for (int i = 0; i < 200; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool waitForScreen(const std::string& text) {
        return waitFor([&] { return screen().find(text) != std::string::npos; });
    }

    // The demo has ended and the user's terminal is as it was.
    void expectRestored(const std::string& status) {
        ASSERT_TRUE(waitForScreen("AFTER-MARK")) << screen();
        EXPECT_EQ(readFile(dir_ + "/status"), status + "\n");
        EXPECT_EQ(readFile(dir_ + "/after"), readFile(dir_ + "/before"));
        // alternate_on 0 means the main screen is back; cursor_flag 1 means the cursor is shown
        // again.
        EXPECT_EQ(display("#{alternate_on} #{cursor_flag}"), "0 1\n");
        std::string s = screen();
        EXPECT_NE(s.find("BEFORE-MARK"), std::string::npos) << s;
        // The title was drawn only on the alternate screen, so it must be gone.
        EXPECT_EQ(s.find("Tallyterm console demo"), std::string::npos) << s;
    }

    std::string dir_;
    std::string tmux_;
    pid_t pid_ = 0;
};

TEST_F(ConsoleE2e, DrawsTheScreenReadsKeysAndRestoresOnExit) {
    startDemo();
    std::string s = screen();
    EXPECT_NE(s.find("╔══════"), std::string::npos) << s;
    EXPECT_NE(s.find("║ Tallyterm console demo               ║"), std::string::npos) << s;
    EXPECT_NE(s.find(" RED  GREEN ☺☻♥►◄⌂ß░▒▓"), std::string::npos) << s;
    // Bright white on blue and white on red in the VGA palette.
    std::string colours = screen(true);
    EXPECT_NE(colours.find("38;2;255;255;255m\x1b[48;2;0;0;170m╔"), std::string::npos) << colours;
    EXPECT_NE(colours.find("48;2;170;0;0m RED"), std::string::npos) << colours;
    // The alternate screen is on, with the cursor at column 6, row 4 as tmux counts them.
    EXPECT_EQ(display("#{alternate_on} #{cursor_x},#{cursor_y}"), "1 6,4\n");

    // Each key must come back as one code, in the order typed: M-d as 2000, F3 as 3D00, Up as
    // 4800, Escape as 011B.
    keys("M-d F3 Up Escape");
    EXPECT_TRUE(waitForScreen("Keys: 2000 3D00 4800 011B")) << screen();
    keys("q");
    expectRestored("0");
}

TEST_F(ConsoleE2e, FatalErrorExitRestoresAndShowsTheMessage) {
    startDemo();
    keys("f");
    expectRestored("255");
    std::string s = screen();
    // The fatal message must sit on the main screen between the two marks, shown once the terminal
    // was given back.
    EXPECT_NE(s.find("BEFORE-MARK\n\nQX Fatal Error Encountered:  \"demo\"\nAFTER-MARK"), std::string::npos) << s;
}

TEST_F(ConsoleE2e, SigtermRunsTheOrderlyShutdown) {
    startDemo();
    kill(pid_, SIGTERM);
    // SIGTERM is turned into the orderly shutdown, which writes the note and exits with 3 rather
    // than dying by the signal.
    expectRestored("3");
    EXPECT_EQ(readFile(dir_ + "/note"), "orderly shutdown on signal 15\n");
}

TEST_F(ConsoleE2e, HangupRunsTheOrderlyShutdown) {
    startDemo();
    // Killing the server hangs up the pane, and the screen goes with it; only the note can show
    // that SIGHUP, signal 1, took the orderly way.
    run(tmux_ + "kill-server");
    EXPECT_TRUE(waitFor([&] { return !readFile(dir_ + "/note").empty(); }));
    EXPECT_EQ(readFile(dir_ + "/note"), "orderly shutdown on signal 1\n");
}

TEST_F(ConsoleE2e, CrashRestoresTheTerminal) {
    startDemo();
    kill(pid_, SIGSEGV);
    ASSERT_TRUE(waitForScreen("AFTER-MARK")) << screen();
    // Only a non-zero status is required, because the process ends by the signal itself.
    EXPECT_NE(readFile(dir_ + "/status"), "0\n");
    EXPECT_EQ(readFile(dir_ + "/after"), readFile(dir_ + "/before"));
    EXPECT_EQ(display("#{alternate_on} #{cursor_flag}"), "0 1\n");
}

TEST_F(ConsoleE2e, SuspendGivesTheTerminalBackAndResumeRedraws) {
    // A job-control shell, as the user has: the demo is its foreground job.
    std::ofstream job(dir_ + "/job.sh");
    // The script execs the demo, so the pid it wrote is the demo's own.
    job << "echo $$ > " << dir_ << "/pid\nexec " << TLYT_CONSOLE_DEMO << "\n";
    job.close();
    // sh -i gives job control, so the demo is the foreground job. An empty ENV keeps the shell
    // from reading a startup file.
    run(tmux_ + "new-session -d -x 80 -y 25 -e TERM=tmux-256color -e LANG=C.UTF-8 -e TLYT_SPEAKER=none " +
        "-e ENV= 'sh -i' \\; set -g status off");
    // (The backslash keeps the marks out of the echoed command lines.)
    keys("'stty -g > " + dir_ + "/before; echo BEFORE-\\MARK' Enter 'sh " + dir_ + "/job.sh' Enter");
    ASSERT_TRUE(waitForScreen("Tallyterm console demo")) << screen();
    pid_ = std::stoi(readFile(dir_ + "/pid"));
    // The demo must give back the main screen before it stops; fg then continues it, and it must
    // draw its screen again and read keys.
    kill(pid_, SIGTSTP);
    EXPECT_TRUE(waitFor([&] { return display("#{alternate_on}") == "0\n"; }));
    EXPECT_TRUE(waitForScreen("BEFORE-MARK")) << screen();
    keys("fg Enter");
    EXPECT_TRUE(waitForScreen("Tallyterm console demo")) << screen();
    keys("Up");
    EXPECT_TRUE(waitForScreen("Keys: 4800")) << screen();
    keys("q");
    EXPECT_TRUE(waitFor([&] { return display("#{alternate_on}") == "0\n"; }));
    keys("'stty -g > " + dir_ + "/after; echo AFTER-\\MARK' Enter");
    ASSERT_TRUE(waitForScreen("AFTER-MARK")) << screen();
    EXPECT_EQ(readFile(dir_ + "/after"), readFile(dir_ + "/before"));
    EXPECT_EQ(display("#{alternate_on} #{cursor_flag}"), "0 1\n");
}

TEST_F(ConsoleE2e, ShellHandOver) {
    std::ofstream shell(dir_ + "/shell.sh");
    // The program the demo hands over to through COMSPEC: it prints a mark, saves one typed line
    // and exits with 7, which the demo must report.
    shell << "#!/bin/sh\necho IN-THE-SHELL\nread line\necho \"$line\" > " << dir_ << "/typed\nexit 7\n";
    shell.close();
    chmod((dir_ + "/shell.sh").c_str(), 0755);
    startDemo("COMSPEC=" + dir_ + "/shell.sh");
    keys("s");
    ASSERT_TRUE(waitForScreen("IN-THE-SHELL")) << screen();
    EXPECT_EQ(display("#{alternate_on}"), "0\n");
    // What the program printed just before comes out on the user's screen.
    std::string s = screen();
    // The demo's hint, printed before the hand-over, was held back and must appear above the
    // shell's own output.
    EXPECT_LT(s.find("type  EXIT  when done"), s.find("IN-THE-SHELL")) << s;
    keys("hello Enter");
    EXPECT_TRUE(waitForScreen("Shell status 7")) << screen();
    EXPECT_NE(screen().find("Tallyterm console demo"), std::string::npos);
    EXPECT_EQ(readFile(dir_ + "/typed"), "hello\n");
    keys("Up");
    EXPECT_TRUE(waitForScreen("Keys: 4800")) << screen();
    keys("q");
    expectRestored("0");
}

TEST_F(ConsoleE2e, SmallTerminalShowsANotice) {
    startDemo();
    // Below 80x25 the demo shows a notice with the current size instead of its screen; going back
    // to 80x25 must bring the screen back.
    run(tmux_ + "resize-window -x 60 -y 20");
    EXPECT_TRUE(waitForScreen("Tallyterm needs a terminal of at least 80x25.")) << screen();
    EXPECT_NE(screen().find("This one is 60x20"), std::string::npos);
    run(tmux_ + "resize-window -x 80 -y 25");
    EXPECT_TRUE(waitForScreen("Tallyterm console demo")) << screen();
    keys("q");
    expectRestored("0");
}

}  // namespace
