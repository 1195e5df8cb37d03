// Alt-G in the running program: colour ANSI art from a host on the loopback
// interface, dialed through the built-in modem, saved as SCRN0000.ANS and
// SCRN0000.PNG; another terminal (tmux, reading the text through iconv)
// shows the ANSI picture with the same text as the program's screen.
#include "e2e_support.h"

namespace e2e {
namespace {

using std::chrono::seconds;

class PictureE2e : public ProgramTest {};

// The first `rows` lines of a captured screen.
std::string firstRows(const std::string& screen, int rows) {
    std::istringstream lines(screen);
    std::string out, line;
    for (int i = 0; i < rows && std::getline(lines, line); ++i) out += line + "\n";
    return out;
}

// A 32-bit big-endian number of the PNG header.
uint32_t pngNumber(const std::string& png, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<uint8_t>(png[at + i]);
    return value;
}

TEST_F(PictureE2e, AltGSavesTheHostsArtAsAnsiTextAndAnImage) {
    TestHost host(readFile(TLYT_ART));
    withManual();
    withSettings();
    start();
    ASSERT_TRUE(waitForStatus("COM1:38400")) << screen();
    type("ATDT 127.0.0.1:" + std::to_string(host.port()));
    keys("Enter");
    ASSERT_TRUE(waitForScreen("Your choice")) << screen();
    const std::string shown = firstRows(screen(), 24);

    keys("M-g");
    ASSERT_TRUE(waitForScreen("Screen picture saved as SCRN0000.ANS and SCRN0000.PNG")) << screen();
    const std::string png = readFile(path("SCRN0000.PNG"));
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(pngNumber(png, 16), 720u) << "80 cells of 9 dots";
    EXPECT_EQ(pngNumber(png, 20), 384u) << "24 rows of 16 dots";
    EXPECT_TRUE(host.received().find('\0') == std::string::npos) << "Alt-G went to no host";

    // The picture in a terminal of the window's size.
    const std::string viewer = "tmux -S " + path("viewer.sock") + " -f /dev/null ";
    run(viewer + "new-session -d -x 80 -y 24 -e LANG=C.UTF-8 -e TERM=tmux-256color " +
        "'iconv -f CP437 -t UTF-8 " + path("SCRN0000.ANS") + "; exec sleep 600' \\; set -g status off");
    std::string viewed;
    EXPECT_TRUE(waitFor([&] {
        viewed = run(viewer + "capture-pane -p");
        return viewed == shown;
    })) << "viewer:\n" << viewed << "program:\n" << shown;
    run(viewer + "kill-server");
    keys("M-x");
    expectEndedAndRestored("0");
}

}  // namespace
}  // namespace e2e
