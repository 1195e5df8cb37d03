// Tallyterm as the user runs it: start-up checks, the first run's modem
// search on the built-in modem, a call to a host on the loopback interface,
// Doorway mode, switch X, and every way out restoring the terminal.
#include "e2e_support.h"

namespace e2e {
namespace {

using std::chrono::seconds;

// The first run's settings: the search found the built-in modem on COM1.
const char FIRST_RUN_SETTINGS[] =
    "38400\r\n1\r\nATDT\r\n\r\n"
    "Tallyterm Demo BBS              bbs.example.com:23         \r\n";

class TallytermE2e : public ProgramTest {};

// Without the manual the program ends with status 0, says why, and writes no settings file.
TEST_F(TallytermE2e, WithoutTheManualItSaysSoAndEnds) {
    start();
    expectEndedAndRestored("0");
    EXPECT_NE(screen().find("cannot find TLYT.DOC!"), std::string::npos) << screen();
    EXPECT_TRUE(readFile(path("TLYT.TXT")).empty()) << "nothing written";
}

// The first run searches for the modem, tests its speed and saves the settings, and is given up to
// 40 seconds to do so. The display check expects the program to be on the alternate screen while
// it runs.
TEST_F(TallytermE2e, FirstRunFindsTheModemAndARestartOpensItDirectly) {
    withManual();
    start();
    ASSERT_TRUE(waitForScreen("Tallyterm is now installed and ready to use!", seconds(40))) << screen();
    ASSERT_TRUE(waitForStatus("COM1:38400")) << screen();
    const std::string s = screen();
    EXPECT_NE(s.find("Scanning for modem...    Found on COM1!"), std::string::npos) << s;
    EXPECT_NE(s.find("Testing modem speed...     38400bps!"), std::string::npos) << s;
    EXPECT_NE(s.find("Press Alt-D for the dialing directory."), std::string::npos) << s;
    EXPECT_EQ(readFile(path("TLYT.TXT")), FIRST_RUN_SETTINGS);
    EXPECT_EQ(display("#{alternate_on}"), "1\n");
    keys("M-x");
    expectEndedAndRestored("0");

    // The second start uses the saved settings: it shows no scan, the modem answers ATI, and the
    // file is left unchanged.
    start();
    ASSERT_TRUE(waitForStatus("COM1:38400")) << screen();
    EXPECT_TRUE(waitForScreen("Alt-X exit")) << screen();
    EXPECT_EQ(screen().find("Scanning"), std::string::npos) << screen();
    type("ATI");
    keys("Enter");
    EXPECT_TRUE(waitForScreen("built-in modem")) << screen();
    keys("M-x");
    expectEndedAndRestored("0");
    EXPECT_EQ(readFile(path("TLYT.TXT")), FIRST_RUN_SETTINGS);
}

// The expected values are the colours the display shows for each word the host wrote in colour.
TEST_F(TallytermE2e, CallsAHostShowsItsColoursAndSendsDoorwayKeys) {
    TestHost host("\x1b[2J\x1b[HWelcome\r\n\x1b[1;31mRED \x1b[0;32mGREEN \x1b[1;33;44mYELLOW-ON-BLUE\x1b[0m\r\n");
    withManual();
    withSettings();
    start();
    ASSERT_TRUE(waitForStatus("COM1:38400")) << screen();
    type("ATDT 127.0.0.1:" + std::to_string(host.port()));
    keys("Enter");
    ASSERT_TRUE(waitForScreen("YELLOW-ON-BLUE")) << screen();
    EXPECT_NE(screen().find("RED GREEN YELLOW-ON-BLUE"), std::string::npos) << screen();
    const std::string colours = screen(true);
    EXPECT_EQ(coloursAt(colours, "RED").foreground, "255;85;85") << colours;
    EXPECT_EQ(coloursAt(colours, "GREEN").foreground, "0;170;0") << colours;
    EXPECT_EQ(coloursAt(colours, "YELLOW-ON-BLUE").foreground, "255;255;85") << colours;
    EXPECT_EQ(coloursAt(colours, "YELLOW-ON-BLUE").background, "0;0;170") << colours;

    // The first Alt-= enters Doorway mode. There Alt-D reaches the host as the two bytes NUL and
    // 20h, and the host must receive exactly those bytes followed by "hi".
    keys("M-=");
    ASSERT_TRUE(waitForStatus("COM1:38400")) << screen();
    EXPECT_TRUE(waitForScreen("Alt-=-Toggle Doorway Mode")) << screen();
    keys("M-d");
    EXPECT_TRUE(waitFor([&] { return host.received().find(std::string("\0\x20", 2)) != std::string::npos; }))
        << "received: " << host.received();
    keys("M-=");
    EXPECT_TRUE(waitForScreen("Alt-M-Tallyterm Menu")) << screen();
    type("hi");
    EXPECT_TRUE(waitFor([&] { return host.received().find("hi") != std::string::npos; }));
    EXPECT_EQ(host.received(), std::string("\0\x20", 2) + "hi");
    keys("M-x");
    expectEndedAndRestored("0");
}

TEST_F(TallytermE2e, SwitchesX1DialTheFirstEntryAndEndWhenTheHostHangsUp) {
    // The carrier must have been up for over 200 ticks (about 11 seconds).
    TestHost host("Goodbye in a while\r\n", seconds(12));
    withManual();
    const std::string number = "127.0.0.1:" + std::to_string(host.port());
    std::string entry = "Loopback host";
    // Worked through for port 40000: the number is 15 characters and the name 13, so 21 spaces
    // bring the name to 34 characters. The space and the number then end at 50, and the line is
    // padded to 59.
    entry += std::string(49 - number.size() - entry.size(), ' ') + " " + number;
    entry += std::string(59 - entry.size(), ' ');
    writeFile(path("TLYT.TXT"), "38400\r\n1\r\nATDT\r\n\r\n" + entry + "\r\n");
    // The x1 argument dials the first entry. The program must end with status 0 once the host
    // hangs up.
    start("x1");
    ASSERT_TRUE(waitForScreen("Goodbye in a while")) << screen();
    EXPECT_NE(screen().find("Dialing Loopback host"), std::string::npos) << screen();
    ASSERT_TRUE(waitFor([&] { return host.hungUp(); }, seconds(20)));
    expectEndedAndRestored("0");
}

// SIGTERM is expected to end the program with status 0, restore the terminal and leave the
// settings file starting with the saved speed.
TEST_F(TallytermE2e, SigtermEndsTheProgramAsAltXDoes) {
    withManual();
    withSettings();
    start();
    ASSERT_TRUE(waitForStatus("COM1:38400")) << screen();
    kill(pid_, SIGTERM);
    expectEndedAndRestored("0");
    EXPECT_EQ(readFile(path("TLYT.TXT")).substr(0, 10), "38400\r\n1\r\n");
}

// A SIGTERM during the modem search must end the program within 5 seconds.
TEST_F(TallytermE2e, SigtermDuringTheModemSearchEndsItAtOnce) {
    withManual();
    start();
    ASSERT_TRUE(waitForScreen("Scanning for modem...", seconds(10))) << screen();
    kill(pid_, SIGTERM);
    expectEndedAndRestored("0", seconds(5));
}

}  // namespace
}  // namespace e2e
