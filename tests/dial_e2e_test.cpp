// The dialing directory end to end: an entry added through the directory
// and its form, kept in TLYT.TXT, dialed through the built-in modem to a
// host on the loopback interface, and hung up; switches 1 and D at start-up.
#include "e2e_support.h"

namespace e2e {
namespace {

using std::chrono::seconds;

// DialE2e adds nothing to ProgramTest, so each test gets its own temporary directory and tmux
// server, and TearDown kills both.
class DialE2e : public ProgramTest {};

TEST_F(DialE2e, AnEntryAddedInTheDirectoryIsSavedDialedAndHungUp) {
    TestHost host("\x1b[2J\x1b[HWelcome to the loopback board\r\n");
    // The number is the host's loopback address and its port joined by a colon, in the form the
    // saved entry and the directory screen are expected to show.
    const std::string number = "127.0.0.1:" + std::to_string(host.port());
    withManual();
    withSettings();
    start();
    // The status line is the last screen line, and its COM1:38400 comes from the speed that
    // withSettings wrote.
    ASSERT_TRUE(waitForStatus("COM1:38400")) << screen();

    keys("M-d");
    ASSERT_TRUE(waitForScreen("(add new modem service to Dialing Directory)")) << screen();
    keys("Enter");
    ASSERT_TRUE(waitForScreen("Add a new modem service to dialing directory")) << screen();
    type("Loopback board");
    keys("Tab");
    type("127.0.0.1 : " + std::to_string(host.port()));  // the spaces are dropped
    keys("F2");
    // F2 saves the form, so the test waits on the file rather than the screen until the entry's
    // name is there.
    ASSERT_TRUE(waitFor([&] { return readFile(path("TLYT.TXT")).find("Loopback board") != std::string::npos; }))
        << screen();
    // The file must hold exactly the four settings lines followed by the one entry, padded by
    // directoryEntry to 59 characters with the number ending in column 49.
    EXPECT_EQ(readFile(path("TLYT.TXT")), "38400\r\n1\r\nATDT\r\n\r\n" + directoryEntry("Loopback board", number) + "\r\n");
    ASSERT_TRUE(waitForScreen(number)) << "the directory again, with the new entry: " << screen();

    keys("Enter");
    ASSERT_TRUE(waitForScreen("Welcome to the loopback board")) << screen();
    // called() turns true once the host has accepted the connection, before it sends the greeting.
    EXPECT_TRUE(host.called());

    keys("M-h");
    // hungUp() turns true only after the host's loop sees the caller close the connection.
    ASSERT_TRUE(waitFor([&] { return host.hungUp(); })) << screen();
    EXPECT_TRUE(waitForScreen("Disconnecting...")) << screen();
    keys("M-x");
    expectEndedAndRestored("0");
}

TEST_F(DialE2e, Switches1AndDDialTheFirstEntryThenOpenTheDirectory) {
    TestHost host("Hello from the first entry\r\n");
    const std::string number = "127.0.0.1:" + std::to_string(host.port());
    withManual();
    // The first entry's number is the host, so a call reaching the host shows that switch 1 picked
    // the first entry.
    writeFile(path("TLYT.TXT"), "38400\r\n1\r\nATDT\r\n\r\n" + directoryEntry("First entry", number) + "\r\n" +
                                    directoryEntry("Second entry", "127.0.0.1:9") + "\r\n");
    start("/d1");
    ASSERT_TRUE(waitForScreen("Dialing Directory")) << screen();
    EXPECT_TRUE(waitFor([&] { return host.called(); })) << screen();
    // Escape closes the directory that switch D opened, uncovering the terminal with the host's
    // greeting.
    keys("Escape");
    ASSERT_TRUE(waitForScreen("Hello from the first entry")) << screen();
    EXPECT_NE(screen().find("Dialing First entry"), std::string::npos) << screen();
    keys("M-x");
    expectEndedAndRestored("0");
}

}  // namespace
}  // namespace e2e
