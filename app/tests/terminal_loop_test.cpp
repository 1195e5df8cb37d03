// The terminal loop: keys to the line, Doorway mode, the command keys, the
// ZModem watch, the flow check and the carrier watch.
#include <algorithm>

#include "app/commands.h"
#include "app/terminal_keys.h"
#include "app/zmodem_watch.h"
#include "app_fixture.h"
#include "comms/port_ops.h"
#include "pc/speaker.h"

namespace app::test {
namespace {

// The cable's fourth line is carrier, as dropCarrier shows. The flow test clears the first line to
// hold off CTS, so each test starts with carrier and CTS up on COM1.
class LoopTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        far = cable(0, {true, true, false, true});
        startOnCom1();
        far->take();
    }
    // The far end drops the carrier; the UART's interrupt tells the port.
    void dropCarrier() {
        far->setLines({true, true, false, false});
        testsupport::runMachine(200);
    }
    void passes(int n) {
        // Stops early once a pass sets quit, so no pass runs after the program has chosen to exit.
        for (int i = 0; i < n && !state.quit; ++i) loopPass(state);
    }

    std::shared_ptr<pc::MemoryFarEnd> far;
    LoopState state;
};

struct KeyCase {
    ui::KeyCode key;
    bool vt100;
    bool applicationCursorKeys;
    std::string sent;
};

TEST_F(LoopTest, KeysAreSeenWhileTheHostKeepsSending) {
    // 256 KiB is more than one pass drains. This shows that a pass has a bound and that the
    // keyboard is read on the next pass while the host is still sending.
    far->send(std::string(256 * 1024, 'x'));
    passes(1);
    EXPECT_GT(far->unsent(), 0u) << "a pass ended while the host was still sending";
    pc::keyboard::pushKey(0, 0x2D);  // Alt-X
    passes(1);
    EXPECT_TRUE(state.quit);
    EXPECT_GT(far->unsent(), 0u);
}

TEST_F(LoopTest, KeysGoToTheLineAsTheTerminalKeyTableSays) {
    // Keys not in the terminal key table go out as NUL plus the scan code: an extended key code is
    // 256 plus the scan, for example PgDn 0x51 and F10 0x44. F3 and F4 depend on VT100 mode, and
    // the arrows depend on application cursor keys.
    const KeyCase cases[] = {
        {'a', false, false, "a"},
        {0xE1, false, false, "\xE1"},
        {ui::KEY_BACKSPACE, false, false, "\b"},
        {ui::KEY_ENTER, false, false, "\r"},
        {ui::KEY_ESC, false, false, "\033"},
        {ui::KEY_TAB, false, false, "\t"},
        {ui::KEY_DEL, false, false, "\x7F"},
        {ui::KEY_F1, false, false, "\033OP"},
        {ui::KEY_F2, false, false, "\033OQ"},
        {ui::KEY_F3, false, false, "\033Ow"},
        {ui::KEY_F3, true, false, "\033OR"},
        {ui::KEY_F4, false, false, "\033Ox"},
        {ui::KEY_F4, true, false, "\033OS"},
        {ui::KEY_HOME, false, false, "\033[H"},
        {ui::KEY_END, false, false, "\033[K"},
        {ui::KEY_UP, false, false, "\033[A"},
        {ui::KEY_UP, false, true, "\033OA"},
        {ui::KEY_DOWN, false, false, "\033[B"},
        {ui::KEY_DOWN, false, true, "\033OB"},
        {ui::KEY_LEFT, false, false, "\033[D"},
        {ui::KEY_LEFT, false, true, "\033OD"},
        {ui::KEY_RIGHT, false, false, "\033[C"},
        {ui::KEY_RIGHT, false, true, "\033OC"},
        {375, false, false, "\033[L"},              // Ctrl-Home
        {388, false, false, "\033[M"},              // Ctrl-PgUp
        {ui::KEY_PGDN, false, false, std::string("\0\x51", 2)},
        {ui::KEY_F10, false, false, std::string("\0\x44", 2)},
        {256 + 0x10, false, false, std::string("\0\x10", 2)},  // Alt-Q: not a command
    };
    for (const KeyCase& c : cases) {
        // Both mode flags are set before every key, because the cases mix them.
        terminal::emulator.vt100Mode = c.vt100;
        terminal::emulator.applicationCursorKeys = c.applicationCursorKeys;
        handleKey(c.key, state);
        EXPECT_EQ(sent(*far), c.sent) << "key " << c.key;
    }
    EXPECT_FALSE(state.quit);
}

TEST_F(LoopTest, F3FollowsTheHostSwitchingToVt100Mode) {
    handleKey(ui::KEY_F3, state);
    EXPECT_EQ(sent(*far), "\033Ow");
    far->send("\033(B");  // a character-set designation switches the emulator to VT100 mode
    passes(50);
    handleKey(ui::KEY_F3, state);
    EXPECT_EQ(sent(*far), "\033OR");
}

TEST_F(LoopTest, DoorwayModeSendsExtendedKeysAsScanCodes) {
    // Alt-= is scan 0x83. The loop toggles Doorway mode, and the right end of the status line
    // shows the way back.
    pc::keyboard::pushKey(0, 0x83);  // Alt-=
    passes(1);
    EXPECT_TRUE(terminal::emulator.doorwayMode);
    EXPECT_EQ(row(25).substr(row(25).size() - 25), "Alt-=-Toggle Doorway Mode");

    // In Doorway mode, extended keys go out as NUL plus the scan code even when they are commands
    // (Alt-D, Alt-X) or when application cursor keys are on. Enter, Del and plain characters are
    // sent as usual.
    const KeyCase cases[] = {
        {KEY_ALT_D, false, false, std::string("\0\x20", 2)},
        {KEY_ALT_X, false, false, std::string("\0\x2D", 2)},
        {ui::KEY_F1, false, false, std::string("\0\x3B", 2)},
        {ui::KEY_UP, false, true, std::string("\0\x48", 2)},
        {ui::KEY_ENTER, false, false, "\r"},
        {ui::KEY_DEL, false, false, "\x7F"},
        {'x', false, false, "x"},
    };
    for (const KeyCase& c : cases) {
        terminal::emulator.applicationCursorKeys = c.applicationCursorKeys;
        handleKey(c.key, state);
        EXPECT_EQ(sent(*far), c.sent) << "key " << c.key;
    }
    EXPECT_FALSE(state.quit) << "Alt-X is not a command in Doorway mode";

    // The toggle key is handled locally and sends nothing to the host.
    handleKey(KEY_ALT_EQUALS, state);
    EXPECT_FALSE(terminal::emulator.doorwayMode);
    EXPECT_EQ(row(25).substr(row(25).size() - 20), "Alt-M-Tallyterm Menu");
    EXPECT_EQ(sent(*far), "");
}

TEST_F(LoopTest, CommandKeys) {
    EXPECT_EQ(dispatchCommandKey(KEY_ALT_X), COMMAND_EXIT);
    EXPECT_EQ(dispatchCommandKey(ui::KEY_F1), NOT_A_COMMAND);
    EXPECT_EQ(dispatchCommandKey(256 + 0x10), NOT_A_COMMAND);  // Alt-Q
    EXPECT_EQ(dispatchCommandKey(KEY_ALT_EQUALS), NOT_A_COMMAND);

    // In 256..399, the set holds exactly the Alt-letter codes: 272..281 is Alt-Q..Alt-P (scans
    // 0x10..0x19), 286..294 is Alt-A..Alt-L, and 300..306 is Alt-Z..Alt-M.
    const ui::BitSet keys = buildCommandKeys();
    for (uint32_t key = 256; key < 400; ++key) {
        const bool alt = (key >= 272 && key <= 281) || (key >= 286 && key <= 294) || (key >= 300 && key <= 306);
        EXPECT_EQ(ui::bitsetContains(keys, key), alt) << key;
    }

    pc::keyboard::pushKey(0, 0x2D);  // Alt-X
    passes(1);
    EXPECT_TRUE(state.quit);
}

TEST_F(LoopTest, ReceivedBytesAreShownAndAllDrainedInOnePass) {
    far->send("\033[2J\033[1;31mRED\033[0m plain");
    // Lets the UART take in every byte first, so that the single pass after it must show all of
    // them.
    testsupport::runMachine(200);
    passes(1);
    EXPECT_EQ(row(1), "RED plain");
    // 0x0C is bright red on black, from "1;31". 0x07 is the normal grey on black after "0m".
    EXPECT_EQ(attributeAt(1, 1), 0x0C);
    EXPECT_EQ(attributeAt(5, 1), 0x07);
}

// A speaker that counts its tones and presses a key when a given one starts.
class KeyOnTone : public pc::ToneSink {
public:
    // Installs itself as the machine's tone sink for its lifetime; the destructor removes it. Only
    // the tone whose count equals tone_ pushes the key.
    KeyOnTone(size_t tone, uint8_t ascii, uint8_t scan) : tone_(tone), ascii_(ascii), scan_(scan) {
        pc::setToneSink(this);
    }
    ~KeyOnTone() override { pc::setToneSink(nullptr); }
    void toneOn(uint32_t) override {
        if (++tones == tone_) pc::keyboard::pushKey(ascii_, scan_);
        on_ = pc::machineMicros();
    }
    // Measures the length of the most recent tone in machine time. The test uses this to show that
    // a note was cut short.
    void toneOff() override { lastLengthMicros = pc::machineMicros() - on_; }

    size_t tones = 0;
    uint64_t lastLengthMicros = 0;

private:
    size_t tone_;
    uint8_t ascii_, scan_;
    uint64_t on_ = 0;
};

struct MusicStopCase {
    const char* name;
    const char* music;  // between ESC [ and SO
    uint8_t ascii, scan;
    bool quits;  // the key, kept, ends the program
};

// Each MusicStopCase runs the whole LoopTest set-up on its own.
class MusicStopTest : public LoopTest, public ::testing::WithParamInterface<MusicStopCase> {};

// About a minute of whole notes at the slowest tempo; the key comes with the third note.
TEST_P(MusicStopTest, AKeyStopsTheHostsMusic) {
    const MusicStopCase& c = GetParam();
    // The key is pushed as the third note starts. With whole notes at tempo 32 each note lasts
    // seconds, so anything under one second shows that the key cut it off.
    const KeyOnTone speaker(3, c.ascii, c.scan);
    far->send(std::string("\033[2J\033[") + c.music + "\x0e" + "after the tune");
    testsupport::settle(*far);
    passes(2);
    EXPECT_EQ(speaker.tones, 3u) << "the music went on after the key";
    EXPECT_LT(speaker.lastLengthMicros, 1000000u) << "the third note sounded on after the key";
    EXPECT_EQ(state.quit, c.quits);
    EXPECT_EQ(row(1), "after the tune") << "what the host sent after the music is shown";
    EXPECT_EQ(sent(*far), "") << "the key that stopped the music is not sent to the host";
}

INSTANTIATE_TEST_SUITE_P(
    Keys, MusicStopTest,
    ::testing::Values(MusicStopCase{"BackgroundAltX", "MBT32L1CDEFGABC", 0, 0x2D, true},
                      MusicStopCase{"ForegroundEsc", "MFT32L1CDEFGABC", 0x1B, 0x01, false},
                      MusicStopCase{"MusicSequenceEsc", "NT32L1CDEFGABC", 0x1B, 0x01, false}),
    [](const ::testing::TestParamInfo<MusicStopCase>& key) { return std::string(key.param.name); });

struct WatchCase {
    std::string bytes;
    std::vector<ZmodemDirection> started;
};

// At namespace scope so that the hooks, which are lambdas with no captures, can record the
// direction of each start.
std::vector<ZmodemDirection> startedTransfers;

TEST_F(LoopTest, ZmodemWatchStartsTransfersOnTheHostsHeader) {
    zmodemTransferHook = [](ZmodemDirection d) {
        startedTransfers.push_back(d);
        return false;
    };
    const std::string start = "**\x18" "B0";
    // "**", ZDLE (0x18), "B" and "0" begin a hex header; the next digit picks the direction. "0"
    // starts a download, "1" starts an upload, and "2" starts nothing. A header cut short starts
    // nothing.
    const WatchCase cases[] = {
        {start + "0", {ZmodemDirection::Download}},
        {start + "1", {ZmodemDirection::Upload}},
        {"*" + start + "0", {}},  // the third '*' breaks the pattern and is not a new start
        {start + "2" + start + "1", {ZmodemDirection::Upload}},
        {"rz\r" + start + "00000000000000\r\n", {ZmodemDirection::Download}},
        {"**\x18" "B1", {}},
        {start, {}},
    };
    for (const WatchCase& c : cases) {
        startedTransfers.clear();
        // The index holds how far the pattern has matched, and it carries from byte to byte. Each
        // case starts it from 0.
        uint16_t index = 0;
        for (char byte : c.bytes) zmodemWatch(index, static_cast<uint8_t>(byte));
        EXPECT_EQ(startedTransfers, c.started) << c.bytes;
    }

    // In the loop: the header is displayed before the transfer starts.
    startedTransfers.clear();
    far->send("\r\n" + start + "0");
    passes(20);
    EXPECT_EQ(startedTransfers, std::vector<ZmodemDirection>{ZmodemDirection::Download});
    zmodemTransferHook = nullptr;
}

// A host that keeps starting sends: once the user has stopped one, the next
// waits until the user has pressed a key, or five seconds, so that Alt-X
// and Alt-H reach the loop. A transfer that ended by itself holds nothing.
TEST_F(LoopTest, AfterTheUserStopsAHostsTransferItsNextStartWaitsForTheUser) {
    // Static so that the hook, which cannot capture, can read them. userStops is what the hook
    // reports: true means the user stopped the transfer.
    static bool userStops, thenAltX;
    userStops = true;
    thenAltX = false;
    zmodemTransferHook = [](ZmodemDirection d) {
        startedTransfers.push_back(d);
        if (thenAltX) pc::keyboard::pushKey(0, 0x2D);
        return userStops;
    };
    const std::string start = "rz\r**\x18" "B00000000000000\r\x8a\x11";
    uint16_t index = 0;
    // Captures the index by reference, so the match state carries across hostStarts calls just as
    // it would across a live stream.
    const auto hostStarts = [&] {
        startedTransfers.clear();
        for (char byte : start) zmodemWatch(index, static_cast<uint8_t>(byte));
        return startedTransfers.size();
    };
    EXPECT_EQ(hostStarts(), 1u);
    EXPECT_EQ(hostStarts(), 0u);
    // 90 ticks is just under five seconds at the PC timer's roughly 18.2 ticks a second. One more
    // tick (91 ticks, about 5.0 s) lets the held start through.
    clock.advanceTicks(90);
    EXPECT_EQ(hostStarts(), 0u);
    clock.advanceTicks(1);
    EXPECT_EQ(hostStarts(), 1u);  // five seconds later
    EXPECT_EQ(hostStarts(), 0u);
    // A key press lifts the hold. Once the user lets transfers run to the end, each start goes
    // ahead at once.
    userPressedAKey();
    userStops = false;
    EXPECT_EQ(hostStarts(), 1u);
    EXPECT_EQ(hostStarts(), 1u);

    // In the loop: the user stops the first and types Alt-X; the starts
    // behind it wait, and Alt-X is seen.
    userStops = thenAltX = true;
    startedTransfers.clear();
    std::string storm;
    for (int i = 0; i < 20; ++i) storm += start;
    far->send(storm);
    // The hook pushes Alt-X during the first start, which the user stops. The 19 starts behind it
    // are held, so the loop reads Alt-X and quits.
    testsupport::runMachine(2000);
    passes(3);
    EXPECT_TRUE(state.quit);
    EXPECT_EQ(startedTransfers.size(), 1u);
    zmodemTransferHook = nullptr;
}

TEST_F(LoopTest, FlowCheckSwitchesFlowControlOnOnceCtsComes) {
    // Reopens the port with CTS down, so the check at open time finds no flow-control answer. It
    // opens without flow control and leaves the check pending.
    closeOpenLine();
    far->setLines({false, true, false, true});
    ASSERT_TRUE(openPortTestFlow());
    EXPECT_EQ(appState.port->flowControl, 0);
    EXPECT_TRUE(appState.flowCheckPending);
    EXPECT_NE(terminalText().find("WARNING!  COM1 hardware flow control problem!  Modem cable?  Power?"),
              std::string::npos)
        << terminalText();

    // 1001 passes without CTS leave the check waiting. Once CTS is up, the same number of passes
    // switches flow control on.
    passes(1001);
    EXPECT_TRUE(appState.flowCheckPending);
    far->setLines({true, true, false, true});
    passes(1001);
    EXPECT_FALSE(appState.flowCheckPending);
    EXPECT_EQ(appState.port->flowControl, 1);
    const std::string text = terminalText();
    const size_t at = text.find("Hardware flow control now on!");
    ASSERT_NE(at, std::string::npos) << text;
    // Counts the newlines before the message to find its row, which is 1-based for attributeAt.
    const int line = static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n')) + 1;
    EXPECT_EQ(attributeAt(1, line), 0x1F);  // bold white on blue
    // The notice's bold white on blue does not stay on the window; later text goes back to the
    // terminal colours.
    EXPECT_EQ(appState.terminalWindow->attribute, terminalAttribute());
}

TEST_F(LoopTest, CarrierUpForTwoHundredTicksOrLessIsNoConnection) {
    appState.configuredSpeed = 38400;
    appState.currentSpeed = 2400;
    far->send("\033[2JHost text");
    passes(5);
    clock.setTicks(1000);
    carrierWatch(state);
    // The first sight of carrier records when it came up.
    EXPECT_GE(state.carrierSince, 1000);
    // 195 ticks (from 1000 to 1195) is within the 200-tick limit. So the drop is treated as no
    // call: the screen and the entry's speed are left as they are.
    clock.advanceTicks(195);
    dropCarrier();
    carrierWatch(state);
    EXPECT_EQ(state.carrierSince, 0);
    EXPECT_EQ(row(1), "Host text");
    EXPECT_EQ(appState.currentSpeed, 2400u);
    EXPECT_FALSE(state.quit);
}

TEST_F(LoopTest, EndOfACallResetsTheTerminalAndTheSpeed) {
    appState.configuredSpeed = 38400;
    appState.currentSpeed = 2400;  // a directory entry's own speed
    comms::portSetBaud(openPort(), 2400);
    // "\033[?1h" turns on application cursor keys, so the reset at the end of the call has
    // something to clear.
    far->send("\033[2JAbove\r\n\033[?1hBelow");
    passes(5);
    terminal::setDoorwayMode(true);
    // Homes the cursor and moves it down one line. The reset then erases from row 2 down and keeps
    // row 1.
    terminal::terminalFeed('\033');
    terminal::terminalFeed('[');
    terminal::terminalFeed('H');
    terminal::terminalFeed('\n');

    clock.setTicks(1000);
    carrierWatch(state);
    // 201 ticks is just past the limit, so the drop ends a call.
    clock.advanceTicks(201);
    dropCarrier();
    carrierWatch(state);
    EXPECT_EQ(state.carrierSince, 0);
    EXPECT_FALSE(state.quit);
    EXPECT_EQ(row(1), "Above");
    EXPECT_EQ(row(2), "") << "erased from the cursor down";
    EXPECT_FALSE(terminal::emulator.applicationCursorKeys);
    EXPECT_FALSE(terminal::emulator.doorwayMode);
    EXPECT_EQ(appState.currentSpeed, 38400u);
    // The UART divisor is 115200 divided by the baud rate: 115200 / 38400 = 3, which shows the
    // port is back at the configured speed.
    EXPECT_EQ(far->format().divisor, 3);
    EXPECT_EQ(row(25).substr(0, 10), "COM1:38400");
}

TEST_F(LoopTest, SwitchXEndsTheProgramWhenTheCallEnds) {
    appState.exitWhenCallEnds = true;
    clock.setTicks(50000);
    // Passes let the loop's own carrier watch see carrier and record when it came up.
    passes(101);
    EXPECT_NE(state.carrierSince, 0);
    clock.advanceTicks(250);
    far->setLines({true, true, false, false});
    passes(200);
    EXPECT_TRUE(state.quit);
}

TEST_F(LoopTest, CarrierWatchAcrossMidnightCountsNoConnection) {
    appState.exitWhenCallEnds = true;
    // Carrier comes up 100 ticks before the daily count restarts. 400 ticks later the count reads
    // 300. The watch counts this as no call, so even with exit-when-call-ends set the program
    // keeps running.
    clock.setTicks(pc::TICKS_PER_DAY - 100);
    carrierWatch(state);
    clock.advanceTicks(400);  // past midnight: the tick count restarted
    dropCarrier();
    carrierWatch(state);
    EXPECT_FALSE(state.quit);
    EXPECT_EQ(state.carrierSince, 0);
}

TEST_F(LoopTest, WithoutAPortTheLoopSkipsTheLineAndSaysHowToGetOne) {
    closeOpenLine();
    far->send("ignored");
    pc::keyboard::pushKey('a', 0x1E);
    // With no open port, neither the typed "a" nor the host's bytes pass; only the hint is shown.
    passes(300);
    EXPECT_EQ(sent(*far), "");
    EXPECT_NE(terminalText().find("No serial port is open!  Press Alt-F to search for the modem."), std::string::npos)
        << terminalText();
    EXPECT_EQ(terminalText().find("ignored"), std::string::npos);
    EXPECT_FALSE(state.quit);
}

TEST_F(LoopTest, StatusLineTexts) {
    appState.portIndex = -1;
    appState.currentSpeed = 1200;
    refreshStatusLine();
    // A portIndex of -1 shows as COM0, and index 1 as COM2: the status line shows index plus one.
    EXPECT_EQ(row(25).substr(0, 9), "COM0:1200");
    appState.portIndex = 1;
    appState.currentSpeed = 2400;
    refreshStatusLine();
    // 9 characters, 51 spaces and the 20-character hint fill all 80 columns. The hint starts at
    // column 61, which is why the highlight is checked there.
    EXPECT_EQ(row(25), "COM2:2400" + std::string(51, ' ') + "Alt-M-Tallyterm Menu");
    EXPECT_EQ(attributeAt(61, 25), ui::colourScheme(appState.screen)->statusHighlight);
}

}  // namespace
}  // namespace app::test
