// The command menu in the running program: every item chosen from the menu
// in turn, each seen doing its job, with calls through the built-in modem to
// hosts on the loopback interface (one that just talks, one running sz and
// one running rz), a second port on a process, the manual and a real shell.
#include <cstdlib>
#include <sys/stat.h>

#include "command_host.h"
#include "e2e_support.h"

namespace e2e {
namespace {

using std::chrono::seconds;

// A directory entry: the name, and the number ending in column 49.
std::string entry(const std::string& name, const std::string& number) {
    std::string text = name;
    text.resize(49 - number.size(), ' ');
    text += " " + number;
    text.resize(59, ' ');
    return text;
}

class MenuE2e : public LrzszProgramTest {
protected:
    void SetUp() override {
        LrzszProgramTest::SetUp();
        if (IsSkipped()) return;
        // Read by the tmux server this test starts, and so by the program.
        setenv("TLYT_COM2", "exec:cat", 1);
        setenv("COMSPEC", "/bin/sh", 1);
    }
    void TearDown() override {
        unsetenv("TLYT_COM2");
        unsetenv("COMSPEC");
        LrzszProgramTest::TearDown();
    }

    // Opens the menu and chooses item n (1-based) with the cursor keys.
    void choose(int item) {
        keys("M-m");
        ASSERT_TRUE(waitForScreen("Exit program")) << screen();
        std::string moves;
        for (int i = 1; i < item; ++i) moves += "Down ";
        keys(moves + "Enter");
    }
    void dial(uint16_t port) {
        type("ATDT 127.0.0.1:" + std::to_string(port));
        keys("Enter");
    }
    // The status line's text without the spaces around it.
    std::string statusLine() {
        std::string s = screen();
        s.erase(s.find_last_not_of("\n") + 1);
        s.erase(0, s.rfind('\n') + 1);
        s.erase(0, s.find_first_not_of(' '));
        return s.erase(s.find_last_not_of(' ') + 1);
    }
    bool gone(const std::string& text) {
        return waitFor([&] { return screen().find(text) == std::string::npos; });
    }

};

TEST_F(MenuE2e, EveryItemIsReachableAndDoesItsJob) {
    TestHost talker("Welcome to the menu walk\r\n");
    const std::string data(40000, 'z');
    writeFile(hostDir_ + "/walk.bin", data);
    // Each command starts only once the caller has sent something, so that
    // the transfer is the one chosen in the menu and not one that the
    // host's first bytes would start by themselves.
    const std::string afterFirstByte = "dd bs=1 count=1 >/dev/null 2>&1; exec ";
    CommandHost sender(hostDir_, {"sh", "-c", afterFirstByte + "sz -q walk.bin"});
    CommandHost receiver(hostDir_, {"sh", "-c", afterFirstByte + "rz -q"}, "file: SEND.BIN\r\n");
    writeFile(path("SEND.BIN"), "uploaded by the menu walk\n");
    writeFile(path("HELLO.TXT"), "HELLO FROM THE WALK\r\n");
    writeFile(path("TLYT.TXT"), "38400\r\n1\r\nATDT\r\n\r\n" +
                                    entry("Walk talker", "127.0.0.1:" + std::to_string(talker.port())) + "\r\n");
    start();
    ASSERT_TRUE(waitForStatus("COM1:38400")) << screen();

    // 2: Port. The menu opens again on the changed item; the next port
    // after COM2 that opens is COM1.
    choose(2);
    ASSERT_TRUE(waitForScreen("Port: COM2")) << screen();
    EXPECT_TRUE(waitForStatus("COM2:38400")) << screen();
    keys("Enter");
    ASSERT_TRUE(waitForScreen("Port: COM1")) << screen();
    // 3: Rate, from the reopened menu.
    keys("Down Enter");
    ASSERT_TRUE(waitForScreen("Rate: 57,600bps")) << screen();
    keys("Escape");
    ASSERT_TRUE(gone("Exit program")) << screen();
    EXPECT_TRUE(waitForStatus("COM1:57600")) << screen();
    EXPECT_EQ(readFile(path("TLYT.TXT")).substr(0, 10), "57600\r\n1\r\n");

    // 10: Verify configuration.
    choose(10);
    ASSERT_TRUE(waitForScreen("ATE1Q0V1")) << screen();
    EXPECT_TRUE(waitForScreen("OK")) << screen();

    // 7: Upload a text file, to the modem, which echoes it.
    choose(7);
    ASSERT_TRUE(waitForScreen("name of text file to upload (send)")) << screen();
    type("HELLO.TXT");
    keys("Enter");
    ASSERT_TRUE(waitForScreen("HELLO FROM THE WALK")) << screen();
    ASSERT_TRUE(waitForStatus("COM1:57600")) << screen();

    // 6: Capture on.
    choose(6);
    ASSERT_TRUE(waitForScreen("capturing text to file CAPTURE.TXT")) << screen();

    // 1: Dialing directory; Enter dials the entry.
    choose(1);
    ASSERT_TRUE(waitForScreen("Dialing Directory")) << screen();
    keys("Enter");
    ASSERT_TRUE(waitForScreen("Welcome to the menu walk")) << screen();
    EXPECT_NE(screen().find("Dialing Walk talker"), std::string::npos) << screen();

    // 5: Hang up.
    choose(5);
    ASSERT_TRUE(waitForScreen("Disconnecting...")) << screen();
    EXPECT_TRUE(waitFor([&] { return talker.hungUp(); })) << screen();

    // 12: ZModem download from a host running sz.
    dial(sender.port());
    ASSERT_TRUE(waitForScreen("CONNECT 57600")) << screen();
    choose(12);
    ASSERT_TRUE(waitForScreen("receive file:")) << screen();
    ASSERT_TRUE(waitFor([&] { return sender.finished(); }, seconds(20))) << screen();
    EXPECT_EQ(sender.exitStatus(), 0);
    EXPECT_TRUE(gone("receive file:")) << screen();
    const std::string received = readFile(path("walk.bin"));
    EXPECT_TRUE(received == data || readFile(path("WALK.BIN")) == data) << "the downloaded file differs";
    ASSERT_TRUE(waitForScreen("NO CARRIER")) << screen();

    // 13: ZModem upload to a host running rz; the name is guessed from the
    // host's text.
    keys("M-c");
    dial(receiver.port());
    ASSERT_TRUE(waitForScreen("file: SEND.BIN")) << screen();
    choose(13);
    ASSERT_TRUE(waitForScreen("name of file to send:")) << screen();
    EXPECT_TRUE(waitForScreen(" SEND.BIN ")) << screen();
    keys("Enter");
    ASSERT_TRUE(waitFor([&] { return receiver.finished(); }, seconds(20))) << screen();
    EXPECT_EQ(receiver.exitStatus(), 0);
    const std::string sent = readFile(hostDir_ + "/send.bin") + readFile(hostDir_ + "/SEND.BIN");
    EXPECT_EQ(sent, "uploaded by the menu walk\n");

    // 4: Clear screen; the rows go to the scroll-back buffer, which
    // 8: Back scroll shows.
    ASSERT_TRUE(waitForScreen("NO CARRIER")) << screen();
    choose(4);
    ASSERT_TRUE(gone("NO CARRIER")) << screen();
    choose(8);
    ASSERT_TRUE(waitForStatus("ESC-Exit")) << screen();
    keys("PgUp");
    EXPECT_TRUE(waitForScreen("NO CARRIER")) << screen();
    keys("Escape");
    ASSERT_TRUE(waitForScreen("Alt-M-Tallyterm Menu")) << screen();
    EXPECT_EQ(screen().find("NO CARRIER"), std::string::npos) << screen();

    // 9: A picture of the screen, in the program's folder.
    choose(9);
    ASSERT_TRUE(waitForScreen("Screen picture saved as SCRN0000.ANS and SCRN0000.PNG")) << screen();
    EXPECT_FALSE(readFile(path("SCRN0000.ANS")).empty());
    EXPECT_EQ(readFile(path("SCRN0000.PNG")).substr(1, 3), "PNG");

    // 6 again: capture off, with the session between the two stamps.
    choose(6);
    ASSERT_TRUE(gone("capturing text")) << screen();
    const std::string capture = readFile(path("CAPTURE.TXT"));
    EXPECT_EQ(capture.rfind("\r\n\r\n*** ", 0), 0u) << capture;
    EXPECT_NE(capture.find("Welcome to the menu walk\r\n"), std::string::npos) << capture;
    EXPECT_NE(capture.rfind("\r\n\r\n*** "), 0u) << capture;

    // 11: Dialing prefix and suffix.
    choose(11);
    ASSERT_TRUE(waitForScreen("The default dialing prefix is:")) << screen();
    keys("Escape");
    ASSERT_TRUE(gone("The default dialing prefix is:")) << screen();

    // 15: Information; the manual in the viewer.
    choose(15);
    ASSERT_TRUE(waitForScreen("Information on Tallyterm")) << screen();
    EXPECT_TRUE(waitFor([&] { return statusLine() == "ESC-Exit"; })) << screen();
    EXPECT_TRUE(waitForScreen("USER MANUAL")) << screen();
    keys("Escape");
    ASSERT_TRUE(waitForScreen("Alt-M-Tallyterm Menu")) << screen();

    // 16: Shell; the user's shell on the terminal until exit.
    choose(16);
    ASSERT_TRUE(waitForScreen("type  EXIT  when done")) << screen();
    type("echo SHELL-$((6*7))");
    keys("Enter");
    ASSERT_TRUE(waitForScreen("SHELL-42")) << screen();
    type("exit");
    keys("Enter");
    ASSERT_TRUE(waitForStatus("COM1:57600")) << screen();
    EXPECT_EQ(screen().find("SHELL-42"), std::string::npos) << screen();
    EXPECT_EQ(display("#{alternate_on}"), "1\n");

    // 14: Find modem: COM2 (cat) gives no OK, COM1 answers.
    choose(14);
    ASSERT_TRUE(waitForScreen("Scanning for modem...")) << screen();
    ASSERT_TRUE(waitForScreen("Tallyterm is now installed and ready to use!", seconds(40))) << screen();
    EXPECT_TRUE(waitForStatus("COM1:38400")) << screen();

    // 17: Exit.
    choose(17);
    expectEndedAndRestored("0");
}

}  // namespace
}  // namespace e2e
