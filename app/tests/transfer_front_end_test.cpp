// The ZModem front end: the progress values and window, the abort check's
// rhythm, file names guessed from the screen, the upload's file-name prompt,
// and a transfer that the user aborts with Esc.
#include <cstring>

#include "app/file_name_guess.h"
#include "app/transfer_abort.h"
#include "app/transfer_front_end.h"
#include "app/transfer_progress.h"
#include "comms/serial_line.h"
#include "dial_test_support.h"
#include "screen_script.h"
#include "transfer/transfer_record.h"

namespace app::test {
namespace {

// The ASCII CAN byte, from which ZModem builds its cancel: a refused upload sends exactly seven of
// them, and an aborted transfer sends a run of at least eight.
constexpr char CAN = 0x18;

// One set of transfer figures with the texts expected from them; a null text means the matching
// "Shown" flag must be false.
struct ProgressCase {
    uint32_t size, transferred, ticks;
    const char* sizeText;  // null: row 2 not written
    const char* transferredText;
    const char* timeLeft;    // null: row 4 not written
    const char* throughput;  // null: row 5 not written
};

// 182 ticks is about ten seconds of the machine's clock, so 240,000 bytes come to 24008cps, and
// the remaining 760,000 bytes at that rate take about 31.7 seconds, shown as 0:32.
TEST(ProgressTexts, FollowTheFiguresOfTheTransfer) {
    const ProgressCase cases[] = {
        {1000000, 240000, 182, "1,000,000", "240,000 (24%)", "0:32", "24008cps"},
        // The first 0.4 seconds: no rate, so no time left and no percentage.
        {1000000, 240000, 7, "1,000,000", "240,000", nullptr, nullptr},
        {1000000, 0, 182, "1,000,000", "0", nullptr, "0cps"},
        {197066, 10000, 182, "197,066", "10,000 (5%)", "3:07", "1000cps"},
        {100000, 1000, 182, "100,000", "1,000 (1%)", "16:30", "100cps"},
        // Size unknown.
        {0, 5000, 182, nullptr, "5,000", nullptr, "500cps"},
        // Beyond the size announced: nothing left.
        {1000, 1200, 182, "1,000", "1,200 (120%)", "0:00", "120cps"},
        // Past 4 GB / 100 the percentage still holds.
        {3000000000u, 1500000000u, 18206, "3,000,000,000", "1,500,000,000 (50%)", "16:40", "1500039cps"},
    };
    // SCOPED_TRACE labels each failure with the case's size, bytes and ticks, because the cases
    // have no names.
    for (const ProgressCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.size) + " " + std::to_string(c.transferred) + " " + std::to_string(c.ticks));
        const ProgressTexts texts = progressTexts(c.size, c.transferred, c.ticks);
        // The flag and the text are checked separately, so a text left over in an unshown field
        // cannot make a case pass.
        EXPECT_EQ(texts.sizeShown, c.sizeText != nullptr);
        if (c.sizeText) {
            EXPECT_EQ(texts.size, c.sizeText);
        }
        EXPECT_EQ(texts.transferred, c.transferredText);
        EXPECT_EQ(texts.timeShown, c.timeLeft != nullptr);
        if (c.timeLeft) {
            EXPECT_EQ(texts.timeLeft, c.timeLeft);
        }
        EXPECT_EQ(texts.throughputShown, c.throughput != nullptr);
        if (c.throughput) {
            EXPECT_EQ(texts.throughput, c.throughput);
        }
    }
}

// The abort counter is reset before the hooks are installed, so every test starts counting from
// the first call; the carrier is raised and settled so that the abort check does not report a lost
// carrier.
class FrontEndTest : public DialTest {
protected:
    void SetUp() override {
        DialTest::SetUp();
        resetTransferAbortCheck();
        installTransferFrontEnd();
        start(38400, "ATDT", "", {});
        modem->lines.dcd = true;
        settle();
    }
    // zmodemTransferHook is global; clearing it keeps the front end from being called by tests
    // that run later.
    void TearDown() override {
        zmodemTransferHook = nullptr;
        DialTest::TearDown();
    }

    // The text on the terminal's last row, as a host's listing leaves it.
    static void showOnScreen(int rowNumber, const char* text) {
        // The text starts in column 1 of the given row of the terminal window.
        ui::writeText(appState.terminalWindow, text, 1, rowNumber, 0);
    }
};

// The screen text is saved first, so the test can show that closing the window restores everything
// the window covered.
TEST_F(FrontEndTest, ProgressWindowLinesUpItsValuesAtTheRightEdge) {
    const std::string before = terminalText();
    openProgressWindow(false);
    transfer::transferHandle handle = nullptr;
    // The record behind this handle is what progressHook reads, so its fields are filled in by
    // hand below.
    transfer::createZmodem(handle, openPort(), 0);
    ASSERT_NE(handle, nullptr);
    transfer::TransferRecord& r = transfer::recordOf(handle);
    std::strcpy(r.fileName, "C:\\FILES\\BIGFILE.ZIP");
    r.fileSize = 1000000;
    r.bytesTransferred = 240000;
    r.elapsedTicks = 182;
    r.errorCount = 3;
    progressHook(handle, true, false);

    const char* expected[] = {"receive file: BIGFILE.ZIP", "        size: 1,000,000", " transferred: 240,000 (24%)",
                              "   time left: 0:32", "  throughput: 24008cps", " corrections: 3"};
    // The window's first row is found by its label rather than fixed, so the test does not depend
    // on where the window sits vertically.
    int first = 0;
    for (int r2 = 1; r2 <= 24 && first == 0; ++r2)
        if (row(r2).find("receive file:") != std::string::npos) first = r2;
    ASSERT_NE(first, 0) << terminalText();
    for (int i = 0; i < 6; ++i) {
        const std::string text = row(first + i);
        // Client columns 49-79, the frame in column 80.
        ASSERT_EQ(text.size(), 80u) << text;
        EXPECT_EQ(static_cast<uint8_t>(text[79]), 0xB3) << text;
        // substr(48, 31) is columns 49 to 79; only the expected prefix is compared, so padding
        // after the value is not checked here.
        EXPECT_EQ(text.substr(48, 31).substr(0, std::strlen(expected[i])), expected[i]) << text;
        EXPECT_EQ(attributeAt(49, first + i), TRANSFER_ATTRIBUTE);
    }

    // Shorter values replace longer ones completely.
    std::strcpy(r.fileName, "A.TXT");
    r.fileSize = 10;
    r.bytesTransferred = 5;
    progressHook(handle, false, false);
    // Each whole 31-column field is compared, padding included. 5 of 10 bytes is 50%; 5 bytes in
    // about ten seconds is 0.5 bytes per second, shown as 0cps, and the 5 bytes left at that rate
    // take ten seconds, shown as 0:10.
    EXPECT_EQ(row(first).substr(48, 31), "receive file: A.TXT            ");
    EXPECT_EQ(row(first + 1).substr(48, 31), "        size: 10               ");
    EXPECT_EQ(row(first + 2).substr(48, 31), " transferred: 5 (50%)          ");
    EXPECT_EQ(row(first + 3).substr(48, 31), "   time left: 0:10             ");
    EXPECT_EQ(row(first + 4).substr(48, 31), "  throughput: 0cps             ");

    // The transfer is destroyed before the window closes, and the screen must then match the text
    // saved at the start.
    transfer::destroyZmodem(handle);
    closeProgressWindow();
    EXPECT_EQ(terminalText(), before);
}

// The counter starts at 0, so calls 1 to 20 only count, call 21 looks and resets the counter, and
// call 42 looks again. An Esc is therefore taken at call 21 and is gone by call 42, while a lost
// carrier is reported on both calls that look.
TEST_F(FrontEndTest, AbortCheckLooksOnEveryTwentyFirstCall) {
    struct Case {
        const char* what;
        uint8_t ascii, scan;  // a key pressed first (0, 0: none)
        bool carrier;
        bool abortAt21, abortAt42;
        // keysLeft is 0 in every case, because the look at call 21 takes whatever key is waiting,
        // Esc or not.
        int keysLeft;  // in the BIOS buffer after 42 calls
    };
    const Case cases[] = {
        {"quiet", 0, 0, true, false, false, 0},
        {"Esc", 27, 0x01, true, true, false, 0},
        {"another key", 'x', 0x2D, true, false, false, 0},
        {"carrier lost", 0, 0, false, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter and the cause are file-scope state, so each case resets them; otherwise one
        // case's count would shift when the next case looks.
        resetTransferAbortCheck();
        modem->lines.dcd = c.carrier;
        settle();
        // The key is pushed before the first call; finding it still buffered at call 20 shows that
        // calls 1 to 20 never read the keyboard.
        if (c.ascii || c.scan) pc::keyboard::pushKey(c.ascii, c.scan);
        for (int call = 1; call <= 42; ++call) {
            const bool abort = transferAbortCheck();
            if (call == 20) {
                EXPECT_EQ(pc::keyboard::bufferedKeys(), c.ascii || c.scan ? 1 : 0);
            }
            const bool looks = call == 21 || call == 42;
            const bool expected = call == 21 ? c.abortAt21 : call == 42 && c.abortAt42;
            EXPECT_EQ(abort, expected) << "call " << call << (looks ? " (looks)" : "");
        }
        EXPECT_EQ(pc::keyboard::bufferedKeys(), c.keysLeft);
    }
}

// Going by the cases, the base name keeps its last eight characters, the extension keeps its first
// three, a trailing period is dropped, and of two names on a row the later one is taken; rows with
// periods but no name give an empty guess.
TEST_F(FrontEndTest, FileNameIsGuessedFromTheScreen) {
    struct Case {
        std::vector<std::pair<int, const char*>> rows;
        const char* name;
    };
    const Case cases[] = {
        {{{24, "file: README.TXT"}}, "README.TXT"},
        {{{24, "a.verylongextension"}}, "a.ver"},
        {{{24, "abcdefghijk.txt"}}, "defghijk.txt"},
        {{{3, "get MYFILE.ZIP now."}}, "MYFILE.ZIP"},
        {{{10, "one.txt two-2_x.doc"}, {12, "nothing here"}}, "two-2_x.doc"},
        {{{1, "x.y"}}, "x.y"},
        {{{7, "no names at all... . x. .y"}}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        // Clearing the window between cases keeps an earlier case's rows from supplying a name.
        ui::clearWindow(appState.terminalWindow, 0);
        for (const auto& [rowNumber, text] : c.rows) showOnScreen(rowNumber, text);
        EXPECT_STREQ(guessFileName(appState.terminalWindow).text(), c.name) << terminalText();
    }
}

// README.TXT on row 24 is offered in the prompt as the guess; refusing the prompt sends only the
// seven CANs, and no engine is started.
TEST_F(FrontEndTest, RefusedUploadPromptCancelsTheWaitingReceiver) {
    showOnScreen(24, "file: README.TXT");
    ScreenScript script({{"name of file to send:", ui::KEY_ESC}});
    zmodemTransfer(ZmodemDirection::Upload);
    settle();
    EXPECT_EQ(modem->text(), std::string(7, CAN));
    ASSERT_EQ(script.screens.size(), 1u);
    EXPECT_TRUE(script.pictureHas(0, " README.TXT "));
    EXPECT_EQ(hintsOf(script.row(0, 25)), "ESC-abort upload | ENTER-begin upload");
    EXPECT_EQ(script.missed, 0);
    EXPECT_EQ(hintsOf(row(25)), "COM1:38400 | Alt-M-Tallyterm Menu");
}

// No README.TXT is written, so accepting the guess leads to the "cannot find" box; 'x' dismisses
// it, and the prompt comes back until Esc refuses it.
TEST_F(FrontEndTest, MissingFileIsReportedAndAskedForAgain) {
    showOnScreen(24, "file: README.TXT");
    ScreenScript script({{"name of file to send:", ui::KEY_ENTER},
                         {"cannot find \"README.TXT\"", 'x'},
                         {"name of file to send:", ui::KEY_ESC}});
    zmodemTransfer(ZmodemDirection::Upload);
    settle();
    EXPECT_EQ(script.screens.size(), 3u);
    EXPECT_EQ(script.missed, 0);
    EXPECT_EQ(modem->text(), std::string(7, CAN));
}

// No name is on the screen here, so the prompt starts empty; the script expects a listing that
// holds both NOTES.TXT and TLYT.TXT, then a screen showing " *.* ".
TEST_F(FrontEndTest, EmptyNameOpensTheFilePicker) {
    writeFile("notes.txt", "x");
    ScreenScript script({{"name of file to send:", ui::KEY_ENTER}, {"NOTES.TXT", ui::KEY_ESC}, {" *.* ", ui::KEY_ESC}});
    zmodemTransfer(ZmodemDirection::Upload);
    EXPECT_EQ(script.screens.size(), 3u);
    EXPECT_TRUE(script.pictureHas(1, "TLYT.TXT"));
    EXPECT_EQ(script.missed, 0);
}

// The existing file makes the prompt succeed, so the engine starts and the progress window
// appears; Esc there aborts through the abort check.
TEST_F(FrontEndTest, EscDuringAnUploadCancelsItAndPutsTheScreenBack) {
    writeFile("readme.txt", "hello");
    showOnScreen(24, "file: README.TXT");
    const std::string before = terminalText();
    ScreenScript script({{"name of file to send:", ui::KEY_ENTER}, {"   send file:", ui::KEY_ESC}});
    zmodemTransfer(ZmodemDirection::Upload);
    settle();
    ASSERT_EQ(script.screens.size(), 2u);
    EXPECT_EQ(script.missed, 0);
    EXPECT_TRUE(script.pictureHas(1, "transferred: 0"));
    EXPECT_EQ(hintsOf(script.row(1, 25)), "ESC-Abort ZModem file transfer");
    const std::string sent = modem->text();
    // rfind with position 0 tests that the output starts with "rz", a CR and the sender's first
    // hex header.
    EXPECT_EQ(sent.rfind("rz\r**\x18" "B00", 0), 0u) << sent;
    EXPECT_NE(sent.find(std::string(8, CAN)), std::string::npos) << sent;
    EXPECT_EQ(terminalText(), before);
    EXPECT_EQ(hintsOf(row(25)), "COM1:38400 | Alt-M-Tallyterm Menu");
}

// The host's side of the line changes to `lines` once our invitation to
// send (ZRINIT) has reached it.
class LinesAfterInvitation : public pc::Peripheral {
public:
    // The constructor registers this object with the machine and the destructor removes it;
    // copying is deleted because the registration holds this object's address.
    LinesAfterInvitation(RecordingModem& modem, pc::ModemLines lines) : modem_(modem), lines_(lines) {
        pc::addPeripheral(this);
    }
    ~LinesAfterInvitation() override { pc::removePeripheral(this); }
    LinesAfterInvitation(const LinesAfterInvitation&) = delete;
    LinesAfterInvitation& operator=(const LinesAfterInvitation&) = delete;

    // The recorded output is searched again only when new bytes have arrived, and the lines change
    // just once; every path returns false.
    bool service(bool) override {
        if (changed || modem_.bytes.size() == seen_) return false;
        seen_ = modem_.bytes.size();
        if (modem_.text().find("**\x18" "B01") == std::string::npos) return false;
        modem_.lines = lines_;
        changed = true;
        // changedAt lets the test measure how long the transfer ran after the hang-up.
        changedAt = readTicks();
        return false;
    }

    bool changed = false;
    uint32_t changedAt = 0;

private:
    RecordingModem& modem_;
    pc::ModemLines lines_;
    size_t seen_ = 0;
};

// A download asked for while the host hangs up as soon as it is invited (a
// network host: carrier and clear-to-send go together, so the cancel cannot
// leave): the transfer ends at once, without a key, and says why.
TEST_F(FrontEndTest, ALostCarrierEndsADownloadAtOnceAndSaysSo) {
    // Flow control is switched on, so that the clear-to-send line dropped below holds the cancel
    // back.
    comms::setLineFlowControl(appState.port, 1);
    LinesAfterInvitation hangUp(*modem, {false, false, false, false});
    ScreenScript script({});
    zmodemTransfer(ZmodemDirection::Download);
    const uint32_t ended = readTicks();
    ASSERT_TRUE(hangUp.changed);
    // 18 ticks is about one second of the machine's clock.
    EXPECT_LT(ended - hangUp.changedAt, 18u) << "ticks of the machine's clock";
    EXPECT_EQ(script.missed, 0);
    EXPECT_NE(terminalText().find("The download failed: Carrier lost."), std::string::npos) << terminalText();
    EXPECT_EQ(hintsOf(row(25)), "COM1:38400 | Alt-M-Tallyterm Menu");
}

// Esc typed once the machine's tick count reaches `at`.
class EscAt : public pc::Peripheral {
public:
    // As with LinesAfterInvitation, this object registers itself and must outlive the transfer it
    // acts on.
    explicit EscAt(uint32_t at) : at_(at) { pc::addPeripheral(this); }
    ~EscAt() override { pc::removePeripheral(this); }
    EscAt(const EscAt&) = delete;
    EscAt& operator=(const EscAt&) = delete;

    // Esc is typed only once, and only on an idle service call after the tick count reaches at_;
    // true is returned just when it types.
    bool service(bool idle) override {
        if (typed || !idle || readTicks() < at_) return false;
        pc::keyboard::pushKey(27, 0x01);
        typed = true;
        return true;
    }

    bool typed = false;

private:
    uint32_t at_;
};

// Esc always ends a transfer: here the host takes nothing (clear-to-send
// down, the carrier up), so the cancel the first Esc sends cannot leave, and
// an Esc typed two seconds later ends the wait for it.
TEST_F(FrontEndTest, EscEndsADownloadWhoseCancelCannotLeave) {
    comms::setLineFlowControl(appState.port, 1);
    modem->lines.cts = false;
    const uint32_t start = readTicks();
    ScreenScript script({{"receive file:", ui::KEY_ESC}});
    // 36 ticks after the start is about two seconds, the delay the test comment describes.
    EscAt again(start + 36);
    zmodemTransfer(ZmodemDirection::Download);
    EXPECT_TRUE(again.typed);
    EXPECT_EQ(script.screens.size(), 1u);
    EXPECT_EQ(script.missed, 0);
    // 91 ticks, about five seconds, bounds the whole run, so a wait that does not end on the
    // second Esc fails the test.
    EXPECT_LT(readTicks() - start, 91u) << "ticks of the machine's clock";
    EXPECT_EQ(hintsOf(row(25)), "COM1:38400 | Alt-M-Tallyterm Menu");
}

// The reply is what a host sends when it starts a ZModem send; the main loop, run for at most 100
// passes, must recognise it and start a download by itself.
TEST_F(FrontEndTest, HostStartingASendStartsADownloadThatEscAborts) {
    ScreenScript script({{"receive file:", ui::KEY_ESC}});
    LoopState state;
    modem->reply("rz\r**\x18" "B00000000000000\r\x8a\x11");
    for (int i = 0; i < 100 && script.screens.empty(); ++i) loopPass(state);
    ASSERT_EQ(script.screens.size(), 1u);
    EXPECT_EQ(script.missed, 0);
    EXPECT_EQ(hintsOf(script.row(0, 25)), "ESC-Abort ZModem file transfer");
    settle();
    const std::string sent = modem->text();
    EXPECT_NE(sent.find(std::string(8, CAN)), std::string::npos) << sent;
    // The loop's pattern index must be back at 0 after the transfer.
    EXPECT_EQ(state.patternIndex, 0);
}

}  // namespace
}  // namespace app::test
