// Alt-G, pictures of the terminal window: colour ANSI art from the host
// saved as ANSI text that the emulator shows again cell for cell and as an
// image whose cells show the same characters and colours; the numbering
// that never overwrites a file or writes through a link; and a full disk
// that leaves no file behind.
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include "app/commands.h"
#include "app/screen_picture.h"
#include "dial_test_support.h"
#include "terminal/emulator.h"
#include "testsupport/picture_reader.h"

namespace app::test {
namespace {

// A welcome screen as bulletin boards send them: colours and intensity,
// blink, block and line-drawing characters, cursor addressing and erasing.
const std::string ART =
    "\033[2J\033[H\033[1;37;44m \xDB\xDB\xDB\xDB\xDB  HARBOUR LIGHT  \xDB\xDB\xDB\xDB\xDB \033[0m\r\n"
    "\033[34m\xDC\xDC\xDC\033[1;36;44m\xDF\xDF\xDF\033[0;36m\xB0\xB1\xB2\xDB\033[1;5;35m tonight \033[0;33m\xFE\r\n"
    "\033[5;10H\033[1;32m\xC9\xCD\xCD\xCD\xCD\xBB\033[6;10H\xBA\033[41m MENU \033[40m\xBA\033[7;10H\xC8\xCD\xCD\xCD\xCD\xBC"
    "\033[9;1H\033[0;30;47m Press any key \033[K\033[0m\r\n"
    "\033[12;70H\033[1;31mfar right\r\n\033[0;32;46m\033[K\033[0m";

class ScreenPictureTest : public DialTest {
protected:
    void SetUp() override {
        DialTest::SetUp();
        start(38400, "ATDT", "", {});
    }
    // Runs the terminal loop until what the host sent has been displayed.
    void loop(int passes = 200) {
        LoopState state;
        for (int i = 0; i < passes; ++i) loopPass(state);
    }
    static std::vector<uint8_t> windowCells() {
        std::vector<uint8_t> cells;
        for (int r = 1; r <= 24; ++r)
            for (int c = 1; c <= 80; ++c) cells.insert(cells.end(), {testsupport::charAt(c, r), testsupport::attrAt(c, r)});
        return cells;
    }
    static int pictureFiles() {
        int n = 0;
        for (const char* name : {"SCRN0000.ANS", "SCRN0000.PNG", "SCRN0001.ANS", "SCRN0001.PNG"}) n += exists(name);
        return n;
    }
};

TEST_F(ScreenPictureTest, HostArtIsSavedAsTextAndImageShowingTheSameCells) {
    modem->reply(ART);
    loop();
    ASSERT_EQ(row(1), " \xDB\xDB\xDB\xDB\xDB  HARBOUR LIGHT  \xDB\xDB\xDB\xDB\xDB");
    const std::vector<uint8_t> cells = windowCells();

    EXPECT_EQ(dispatchCommandKey(KEY_ALT_G), COMMAND_RAN);
    EXPECT_NE(terminalText().find("Screen picture saved as SCRN0000.ANS and SCRN0000.PNG"), std::string::npos)
        << terminalText();

    testsupport::Image image;
    ASSERT_TRUE(testsupport::decodePng(readFile("SCRN0000.PNG"), image));
    EXPECT_EQ(testsupport::cellMismatch(image, cells.data(), 80, 24), "");

    // The text shown again on a clear terminal.
    const std::string ans = readFile("SCRN0000.ANS");
    terminal::resetTerminal();
    terminal::terminalFeed('\f');
    for (char c : ans) terminal::terminalFeed(static_cast<uint8_t>(c));
    EXPECT_EQ(windowCells(), cells) << terminalText();
}

TEST_F(ScreenPictureTest, EachPictureTakesTheFirstNumberFreeForBothNames) {
    writeFile("scrn0000.png", "someone else's");
    EXPECT_EQ(dispatchCommandKey(KEY_ALT_G), COMMAND_RAN);
    EXPECT_EQ(readFile("scrn0000.png"), "someone else's");
    EXPECT_FALSE(exists("SCRN0000.ANS")) << "no half of a picture is left under the taken number";
    EXPECT_TRUE(exists("SCRN0001.ANS"));
    EXPECT_TRUE(exists("SCRN0001.PNG"));
    EXPECT_NE(terminalText().find("saved as SCRN0001.ANS and SCRN0001.PNG"), std::string::npos) << terminalText();

    dispatchCommandKey(KEY_ALT_G);
    EXPECT_TRUE(exists("SCRN0002.ANS"));
    EXPECT_TRUE(exists("SCRN0002.PNG"));
}

TEST_F(ScreenPictureTest, ALinkUnderAPictureNameIsNeverWrittenThrough) {
    char elsewhere[] = "/tmp/tlyt-picture-link-XXXXXX";
    ASSERT_NE(mkdtemp(elsewhere), nullptr);
    const std::string target = std::string(elsewhere) + "/target.ans";
    ASSERT_EQ(symlink(target.c_str(), "SCRN0000.ANS"), 0);

    saveScreenPicture();
    EXPECT_FALSE(exists(target));
    EXPECT_TRUE(exists("SCRN0001.ANS"));
    EXPECT_TRUE(exists("SCRN0001.PNG"));
    EXPECT_FALSE(exists("SCRN0000.PNG"));
    unlink(target.c_str());
    rmdir(elsewhere);
}

TEST_F(ScreenPictureTest, AFullDiskLeavesNoFileAndSaysSo) {
    // Writes beyond 100 bytes fail, as on a full disk.
    struct sigaction ignore {}, saved;
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &saved);
    rlimit limit{}, normal{};
    getrlimit(RLIMIT_FSIZE, &normal);
    limit.rlim_cur = 100;
    limit.rlim_max = normal.rlim_max;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    saveScreenPicture();
    setrlimit(RLIMIT_FSIZE, &normal);
    sigaction(SIGXFSZ, &saved, nullptr);

    EXPECT_EQ(pictureFiles(), 0);
    EXPECT_NE(terminalText().find("The screen picture could not be saved!"), std::string::npos) << terminalText();
    saveScreenPicture();
    EXPECT_EQ(pictureFiles(), 2);
}

}  // namespace
}  // namespace app::test
