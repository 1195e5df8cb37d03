// Every dialog of the running program (the sanitizer build under ctest) with
// a host that keeps sending while it is open: Doorway mode on and off, clear
// screen, a scrolling region, ANSI music, cursor-position requests, ZModem
// starts, bells and high bytes. Each dialog is ended the way a user ends it;
// a ZModem download that the host's start began by itself is stopped with
// Esc, and Doorway mode left on by the host is switched off with Alt-=. At
// the end the host hangs up, Alt-X ends the program with status 0, the
// terminal is as it was, TLYT.TXT is as it was and CAPTURE.TXT holds the
// session between its two stamps; the sanitizers reported nothing.
#include <cstdlib>
#include <dirent.h>

#include "e2e_support.h"
#include "testsupport/live_host.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// One dialog: the keys that open it and the text that shows it is open
// (or, after a "host:", that the host receives it),
// then the keys that end it (none: it ends by itself) and the text that
// shows it has ended (empty: the opening text has gone). The host chatters
// from the time the dialog shows; for a dialog that ends by itself it
// starts before the keys, with the mild mix, which leaves the keyboard to
// the terminal so that the keys open the dialog.
struct Dialog {
    const char* name;
    std::vector<std::string> open;  // tmux key names; a "=text" entry types the text
    const char* shown;
    std::vector<std::string> end;
    const char* ended = "";
};
using Mix = testsupport::LiveHost::Mix;

// A key name n times, for one send-keys.
std::string repeated(const std::string& key, int n) {
    std::string keys;
    for (int i = 0; i < n; ++i) keys += (i ? " " : "") + key;
    return keys;
}

class LiveHostE2e : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        if (IsSkipped()) return;
        // Read by the tmux server this test starts, and so by the program.
        setenv("COMSPEC", "/bin/sh", 1);
        setup_ = "export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:log_path='" + path("sanitizer") +
                 "' UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:log_path='" + path("sanitizer") + "'; ";
    }
    void TearDown() override {
        unsetenv("COMSPEC");
        ProgramTest::TearDown();
    }

    void press(const std::vector<std::string>& sequence) {
        for (const std::string& k : sequence) {
            if (k.rfind("=", 0) == 0) type(k.substr(1));
            else keys(k);
            std::this_thread::sleep_for(milliseconds(150));
        }
    }
    std::string statusLine() {
        std::string s = screen();
        s.erase(s.find_last_not_of("\n") + 1);
        return s.substr(s.rfind('\n') + 1);
    }
    // Back at the terminal once the host's chatter has settled: a download
    // the host started is stopped, Doorway mode is switched off, and the
    // terminal's own status line stays for a few seconds (longer than the
    // two quiet seconds that end a failed download).
    static constexpr int STEADY_LOOKS = 8;
    bool backAtTerminal(testsupport::LiveHost& host, int settles) {
        if (!waitFor([&] { return host.settles() >= settles || !host.inCall(); }, seconds(15))) return false;
        int steady = 0;
        return waitFor(
            [&] {
                const std::string status = statusLine();
                if (status.find("ESC-Abort ZModem") != std::string::npos) keys("Escape");
                else if (status.find("Alt-=-Toggle Doorway Mode") != std::string::npos) keys("M-=");
                steady = status.find("Alt-M-Tallyterm Menu") != std::string::npos ? steady + 1 : 0;
                if (steady >= STEADY_LOOKS) return true;
                std::this_thread::sleep_for(milliseconds(400));
                return false;
            },
            seconds(90));
    }
    std::string sanitizerReports() {
        std::string reports;
        if (DIR* d = opendir(dir_.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name).rfind("sanitizer", 0) == 0) reports += readFile(path(e->d_name));
            closedir(d);
        }
        return reports;
    }
};

TEST_F(LiveHostE2e, EveryDialogWithAHostThatKeepsSending) {
    testsupport::LiveHost host(2612);
    ASSERT_TRUE(host.listening());
    const std::string settings = "38400\r\n1\r\nATDT\r\n\r\n" +
                                 directoryEntry("Live host", "127.0.0.1:" + std::to_string(host.port())) + "\r\n";
    writeFile(path("TLYT.TXT"), settings);
    writeFile(path("LINES.TXT"), "first line\r\nsecond line\r\nthird line\r\nfourth line\r\n");
    writeFile(path("SEND.BIN"), std::string(3000, 'u'));
    withManual();
    start();
    ASSERT_TRUE(waitForStatus("COM1:38400")) << screen();
    keys("M-t");  // capture on
    ASSERT_TRUE(waitForScreen("capturing text to file CAPTURE.TXT")) << screen();
    keys("M-d");
    ASSERT_TRUE(waitForScreen("Dialing Directory")) << screen();
    keys("Enter");
    ASSERT_TRUE(waitForScreen("CONNECT")) << screen();
    ASSERT_TRUE(waitFor([&] { return host.inCall(); })) << screen();

    const Dialog dialogs[] = {
        {"command menu", {"M-m"}, "Exit program", {"Escape"}},
        {"dialing directory", {"M-d"}, "Dialing Directory", {"Escape"}},
        {"entry form", {"M-d", "M-r"}, "Number:", {"Escape", "Escape"}, ""},
        {"prefix and suffix, saved", {"M-e"}, "The default dialing prefix is:", {"F2"}},
        {"back-scroll", {"M-b"}, "use arrow keys to scroll text", {"PageUp", "Escape"}},
        {"information screen", {"M-i"}, "Information on Tallyterm", {"Escape"}},
        {"shell", {"M-s"}, "type  EXIT  when done", {"=exit", "Enter"}},
        {"file-name prompt and file picker", {"M-u"}, "name of text file to upload", {"Enter", "Escape", "Escape"}},
        {"error box", {"M-u", "=NOPE.TXT", "Enter"}, "cannot find NOPE.TXT", {"Space"}},
        {"text upload", {"M-u", "=LINES.TXT", "Enter"}, "uploading text", {}, ""},
        {"ZModem download", {"M-m", repeated("Down", 11), "Enter"}, "receive file:", {"Escape"}},
        {"ZModem upload", {"M-m", repeated("Down", 12), "Enter", "=SEND.BIN", "Enter"}, "send file:",
         {"Escape"}},
        {"screen picture", {"M-g"}, "Screen picture saved as", {}, ""},
        {"verify configuration", {"M-v"}, "host:ATE1Q0V1", {}, ""},
        {"modem search, stopped by a key", {"M-f"}, "Scanning for modem...", {"Escape"}, "Modem search stopped."},
        {"hang up", {"M-h"}, "Disconnecting...", {}, ""},
        {"dialer", {"M-d", "Enter"}, "Dialing Live host", {}, ""},
    };
    int settles = host.settles();
    for (const Dialog& dialog : dialogs) {
        SCOPED_TRACE(dialog.name);
        const bool endsByItself = dialog.end.empty();
        const std::string shown = dialog.shown;
        // A clear screen first, so that the text the row waits for is new.
        keys("M-c");
        ASSERT_TRUE(waitFor([&] { return screen().find(shown) == std::string::npos; })) << screen();
        if (endsByItself) host.chatter(Mix::Mild);
        press(dialog.open);
        if (shown.rfind("host:", 0) == 0)
            ASSERT_TRUE(waitFor([&] { return host.received().find(shown.substr(5)) != std::string::npos; }))
                << host.received();
        else
            ASSERT_TRUE(waitForScreen(shown)) << screen();
        if (!endsByItself) host.chatter(Mix::Full);
        std::this_thread::sleep_for(milliseconds(1500));
        press(dialog.end);
        if (*dialog.ended) {
            EXPECT_TRUE(waitForScreen(dialog.ended, seconds(20))) << screen();
        } else if (!dialog.end.empty()) {
            EXPECT_TRUE(waitFor([&] { return screen().find(shown) == std::string::npos; }, seconds(20)))
                << screen();
        }
        host.chatter(Mix::Quiet);
        ++settles;
        ASSERT_TRUE(backAtTerminal(host, settles)) << screen();
        if (!host.inCall()) {
            // The call ended with the dialog (hang-up): the next row calls again.
            keys("M-d");
            ASSERT_TRUE(waitForScreen("Dialing Directory")) << screen();
            keys("Enter");
            ASSERT_TRUE(waitFor([&] { return host.inCall(); })) << screen();
            settles = host.settles();
        }
    }

    // The host hangs up while chattering; the carrier drop ends the call.
    host.chatter(Mix::Full);
    std::this_thread::sleep_for(milliseconds(1000));
    host.hangUp();
    ASSERT_TRUE(waitFor([&] { return !host.inCall(); })) << screen();
    host.chatter(Mix::Quiet);
    ASSERT_TRUE(backAtTerminal(host, settles)) << screen();
    keys("M-t");  // capture off
    ASSERT_TRUE(waitFor([&] { return screen().find("capturing text") == std::string::npos; })) << screen();
    keys("M-x");
    expectEndedAndRestored("0", seconds(30));

    EXPECT_EQ(readFile(path("TLYT.TXT")), settings);
    const std::string capture = readFile(path("CAPTURE.TXT"));
    EXPECT_EQ(capture.rfind("\r\n\r\n*** ", 0), 0u) << capture.substr(0, 200);
    EXPECT_NE(capture.rfind("\r\n\r\n*** "), 0u) << "no closing stamp";
    EXPECT_NE(capture.find("The host keeps talking"), std::string::npos);
    EXPECT_EQ(sanitizerReports(), "");
}

// The host switches Doorway mode on during a text upload: the upload ends,
// its hints stay until then, and the status line shows Doorway mode; Alt-=
// switches it off again and Alt-X ends the program.
TEST_F(LiveHostE2e, ATextUploadToAHostThatSwitchesDoorwayMode) {
    testsupport::LiveHost host(1);
    ASSERT_TRUE(host.listening());
    withSettings();
    withManual();
    writeFile(path("LINES.TXT"), "first line\r\nsecond line\r\nthird line\r\n");
    start();
    ASSERT_TRUE(waitForStatus("COM1:38400", seconds(30))) << screen();
    type("ATDT 127.0.0.1:" + std::to_string(host.port()));
    keys("Enter");
    ASSERT_TRUE(waitFor([&] { return host.inCall(); }, seconds(30))) << screen();
    ASSERT_TRUE(waitForScreen("CONNECT", seconds(30))) << screen();
    keys("M-u");
    ASSERT_TRUE(waitForScreen("name of text file to upload", seconds(30))) << screen();
    type("LINES.TXT");
    keys("Enter");
    ASSERT_TRUE(waitFor([&] { return statusLine().find("uploading text") != std::string::npos; }, seconds(30)))
        << screen();
    host.say("first line\r\n\x1b[=255h");
    EXPECT_TRUE(waitFor([&] { return host.received().find("third line\r") != std::string::npos; }, seconds(20)));
    ASSERT_TRUE(
        waitFor([&] { return statusLine().find("Alt-=-Toggle Doorway Mode") != std::string::npos; }, seconds(30)))
        << screen();
    keys("M-=");
    ASSERT_TRUE(waitFor([&] { return statusLine().find("Alt-M-Tallyterm Menu") != std::string::npos; }, seconds(30)))
        << screen();
    keys("M-x");
    expectEndedAndRestored("0", seconds(30));
    EXPECT_EQ(sanitizerReports(), "");
}

}  // namespace
}  // namespace e2e
