// Text capture: the stamps, what the terminal displays going into the file
// with CR LF line ends, appending, the status line, and a file that cannot
// be opened.
#include <sys/stat.h>

#include "app/capture.h"
#include "app/commands.h"
#include "dial_test_support.h"
#include "screen_script.h"

namespace app::test {
namespace {

// The stamp of the manual clock's start: noon on 1 January 2026.
const std::string STAMP = "\r\n\r\n*** Thursday, January 1, 2026 noon\r\n";

class CaptureTest : public DialTest {
protected:
    void SetUp() override {
        DialTest::SetUp();
        start(38400, "ATDT", "", {});
    }
    void TearDown() override {
        captureOff();
        DialTest::TearDown();
    }
    // Runs the terminal loop until what the host sent has been displayed.
    void loop(int passes = 200) {
        LoopState state;
        for (int i = 0; i < passes; ++i) loopPass(state);
    }
};

TEST_F(CaptureTest, OnAndOffLeaveTwoStamps) {
    EXPECT_EQ(dispatchCommandKey(KEY_ALT_T), COMMAND_RAN);
    ASSERT_NE(appState.captureFile, nullptr);
    EXPECT_EQ(hintsOf(row(25)), "COM1:38400 | capturing text to file CAPTURE.TXT | Alt-M-Tallyterm Menu");
    EXPECT_EQ(dispatchCommandKey(KEY_ALT_T), COMMAND_RAN);
    EXPECT_EQ(appState.captureFile, nullptr);
    EXPECT_EQ(hintsOf(row(25)), "COM1:38400 | Alt-M-Tallyterm Menu");
    EXPECT_EQ(readFile("CAPTURE.TXT"), STAMP + STAMP);
}

TEST_F(CaptureTest, DisplayedTextIsCapturedWithSingleCrLfLineEnds) {
    toggleCapture();
    modem->reply("hello\r\nworld\r\n\033[1;31mred\033[0m\n");
    loop();
    toggleCapture();
    EXPECT_EQ(readFile("CAPTURE.TXT"), STAMP + "hello\r\nworld\r\nred\r\n" + STAMP);
}

TEST_F(CaptureTest, AnExistingFileIsAppendedToAfterItsEndMark) {
    writeFile("CAPTURE.TXT", "earlier\r\n\x1A");
    toggleCapture();
    modem->reply("later");
    loop();
    captureOff();
    EXPECT_EQ(readFile("CAPTURE.TXT"), "earlier\r\n" + STAMP + "later" + STAMP);
}

TEST_F(CaptureTest, AFileThatCannotBeOpenedIsReportedAndCaptureStaysOff) {
    ASSERT_EQ(mkdir("CAPTURE.TXT", 0755), 0);
    ScreenScript script({{"cannot open CAPTURE.TXT: text capture is off", 'x'}});
    toggleCapture();
    EXPECT_EQ(script.screens.size(), 1u);
    EXPECT_EQ(script.missed, 0);
    EXPECT_EQ(appState.captureFile, nullptr);
    EXPECT_EQ(hintsOf(row(25)), "COM1:38400 | Alt-M-Tallyterm Menu");
}

}  // namespace
}  // namespace app::test
