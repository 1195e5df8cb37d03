// The modem search against scripted modems and silent ports.
#include "app/commands.h"
#include "app/modem_search.h"
#include "app_fixture.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

namespace app::test {
namespace {

// The machine clock counts in microseconds.
constexpr uint64_t SECOND_US = 1000000;

// A host on the line that never falls quiet: a clock sending a byte every
// 0.4 s for ten minutes of machine time, whatever it is sent.
class ChattyHost : public pc::SerialLink {
public:
    // Delivers at most one '.' per call, and no sooner than 0.4 s (2 × 1 000 000 / 5 = 400 000 µs)
    // after the last one. It returns 0 for an empty buffer, before that time, or once ten minutes
    // have passed. next_ starts at 0, so the first call sends at once.
    size_t receive(uint8_t* buffer, size_t max) override {
        const uint64_t now = pc::machineMicros();
        if (max == 0 || now < next_ || now >= until_) return 0;
        next_ = now + 2 * SECOND_US / 5;
        buffer[0] = '.';
        return 1;
    }
    // Whatever is sent is dropped, so attention commands never get a reply.
    void transmit(const uint8_t*, size_t) override {}
    pc::ModemLines modemLines() override { return {true, true, false, true}; }

    // Checked after a search: still true means the search ended before the ten minutes were up.
    bool stillSending() const { return pc::machineMicros() < until_; }

private:
    uint64_t next_ = 0;
    // The ten minutes count from when the host is constructed.
    uint64_t until_ = pc::machineMicros() + 600 * SECOND_US;
};

// Presses a key once the machine's clock has reached a time.
class KeyAt : public pc::Peripheral {
public:
    // Registers with the machine for as long as the object lives.
    KeyAt(uint64_t micros, uint8_t ascii, uint8_t scan) : at_(micros), ascii_(ascii), scan_(scan) {
        pc::addPeripheral(this);
    }
    ~KeyAt() override { pc::removePeripheral(this); }
    // pressed_ takes pushKey's result, so a key that could not be pushed is tried again on a later
    // pass. The method returns true only on the pass that pressed the key.
    bool service(bool) override {
        if (pressed_ || pc::machineMicros() < at_) return false;
        pressed_ = pc::keyboard::pushKey(ascii_, scan_);
        return pressed_;
    }

private:
    uint64_t at_;
    uint8_t ascii_, scan_;
    bool pressed_ = false;
};

class ModemSearchTest : public AppTest {
protected:
    // Runs the search directly after start-up, without the saved-settings path that
    // connectAtStartup takes.
    void search() {
        startProgram();
        findModem();
    }
    bool shows(const std::string& text) const { return terminalText().find(text) != std::string::npos; }
    // COM(portIndex + 1) is open at `speed`, shown on the status line and saved.
    void expectInstalled(int16_t portIndex, uint32_t speed) const {
        const std::string port = std::to_string(portIndex + 1);
        const std::string bps = std::to_string(speed);
        EXPECT_EQ(appState.portIndex, portIndex);
        EXPECT_EQ(appState.currentSpeed, speed);
        EXPECT_NE(openPort(), nullptr);
        // For port 0 at 1200 bps, this compares the first 6 + 4 characters with "COM1:1200 ".
        EXPECT_EQ(row(25).substr(0, 6 + bps.size()), "COM" + port + ":" + bps + " ");
        // The settings file starts with the speed and the 1-based port, each ending in CRLF. For
        // 1200 bps on COM1 that is "1200\r\n1\r\n": 4 + 5 characters.
        EXPECT_EQ(readFile("TLYT.TXT").substr(0, bps.size() + 5), bps + "\r\n" + port + "\r\n");
    }
};

TEST_F(ModemSearchTest, ModemOnCom1BehindThreePortsWithoutUarts) {
    ScriptedModem* m = modem(0, 115200);
    search();
    EXPECT_TRUE(shows("Scanning for modem...    Found on COM1!")) << terminalText();
    EXPECT_TRUE(shows("Testing modem speed...     38400bps!")) << terminalText();
    EXPECT_TRUE(shows("Tallyterm is now installed and ready to use!")) << terminalText();
    // bauds logs the port speed at each attention command. The search goes up through 1200, 2400,
    // 9600 and 38400 and stops at 38400, even though the modem could go faster.
    EXPECT_EQ(m->bauds, (std::vector<uint32_t>{1200, 2400, 9600, 38400})) << "four attention commands";
    EXPECT_EQ(appState.portIndex, 0);
    EXPECT_EQ(appState.currentSpeed, 38400u);
    ASSERT_NE(openPort(), nullptr);
    EXPECT_EQ(row(25).substr(0, 10), "COM1:38400");
    EXPECT_EQ(readFile("TLYT.TXT").substr(0, 10), "38400\r\n1\r\n");
    EXPECT_FALSE(shows("OK")) << "the replies are consumed, not shown";
    EXPECT_FALSE(appState.flowCheckPending);
}

// The modem answers only up to 2400, so the command at 9600 goes unanswered and the search settles
// on 2400.
TEST_F(ModemSearchTest, AModemThatAnswersAt2400ButNot9600) {
    ScriptedModem* m = modem(1, 2400);
    search();
    EXPECT_TRUE(shows("Found on COM2!")) << terminalText();
    EXPECT_TRUE(shows("     2400bps!")) << terminalText();
    EXPECT_EQ(m->bauds, (std::vector<uint32_t>{1200, 2400, 9600}));
    EXPECT_EQ(appState.currentSpeed, 2400u);
    EXPECT_EQ(m->baud(), 2400u) << "the port is set back to the last speed answered";
    EXPECT_EQ(row(25).substr(0, 9), "COM2:2400");
    EXPECT_EQ(readFile("TLYT.TXT").substr(0, 9), "2400\r\n2\r\n");
}

// Although this modem accepts 115200, its 16450 UART stops the search at 9600.
TEST_F(ModemSearchTest, A16450IsNeverTriedAt38400) {
    ScriptedModem* m = modem(3, 115200, pc::UartModel::U16450);
    search();
    EXPECT_TRUE(shows("Found on COM4!")) << terminalText();
    EXPECT_EQ(m->bauds, (std::vector<uint32_t>{1200, 2400, 9600}));
    EXPECT_EQ(appState.currentSpeed, 9600u);
}

// COM1 never receives a command, so COM3 is searched before COM1. COM3's modem answers 1200 but
// not 2400.
TEST_F(ModemSearchTest, TheFirstPortThatAnswersWins) {
    ScriptedModem* com1 = modem(0, 115200);
    ScriptedModem* com3 = modem(2, 1200);
    search();
    EXPECT_TRUE(shows("Found on COM3!")) << terminalText();
    EXPECT_EQ(com1->commands, 0);
    EXPECT_EQ(com3->bauds, (std::vector<uint32_t>{1200, 2400}));
    EXPECT_EQ(appState.portIndex, 2);
    EXPECT_EQ(appState.currentSpeed, 1200u);
}

// Every port has a UART but nothing answers, so the search falls back to COM3 at 1200, the first
// port it tried.
TEST_F(ModemSearchTest, NoModemAnywhereInstallsTheFirstPortTried) {
    for (int i = 0; i < 4; ++i) cable(i);
    search();
    EXPECT_TRUE(shows("Could not find a modem!  Modem cable?  Power?")) << terminalText();
    EXPECT_TRUE(shows("Press Alt-I for full documentation and troubleshooting information.")) << terminalText();
    EXPECT_TRUE(shows("Press Alt-F to re-test for modem.")) << terminalText();
    EXPECT_TRUE(shows("Installing Tallyterm on COM3 at 1200bps.")) << terminalText();
    expectInstalled(2, 1200);
}

// With no UART anywhere, the port index stays −1, which the status line shows and the settings
// file saves as port 0.
TEST_F(ModemSearchTest, NoUartAtAllLeavesNoPortOpen) {
    search();
    EXPECT_TRUE(shows("Installing Tallyterm on COM0 at 1200bps.")) << terminalText();
    EXPECT_EQ(appState.portIndex, -1);
    EXPECT_EQ(openPort(), nullptr);
    EXPECT_EQ(row(25).substr(0, 9), "COM0:1200");
    EXPECT_EQ(readFile("TLYT.TXT").substr(0, 9), "1200\r\n0\r\n");
}

// With CTS down, the search still finds the modem but warns about flow control and leaves the flow
// check pending.
TEST_F(ModemSearchTest, AModemWithoutCtsGetsTheFlowControlWarning) {
    ScriptedModem* m = modem(0, 9600);
    m->lines.cts = false;
    search();
    EXPECT_TRUE(shows("WARNING!  COM1 hardware flow control problem!  Modem cable?  Power?")) << terminalText();
    EXPECT_TRUE(appState.flowCheckPending);
}

// The saved COM2 at 9600 opens without a single attention command.
TEST_F(ModemSearchTest, StartUpOpensTheSavedPortWithoutSearching) {
    ScriptedModem* m = modem(1, 115200);
    writeFile("TLYT.TXT", "9600\r\n2\r\nATDT\r\n\r\n");
    startProgram();
    connectAtStartup();
    EXPECT_EQ(m->commands, 0);
    EXPECT_FALSE(shows("Scanning")) << terminalText();
    EXPECT_EQ(m->baud(), 9600u);
    EXPECT_EQ(row(25).substr(0, 9), "COM2:9600");
}

// The settings name COM2, but only COM1 has a UART, so opening fails and the search runs. The file
// is rewritten with COM1 at 2400, and the first-run hint is not shown.
TEST_F(ModemSearchTest, StartUpSearchesWhenTheSavedPortFailsToOpen) {
    ScriptedModem* m = modem(0, 2400);
    writeFile("TLYT.TXT", "9600\r\n2\r\nATDT\r\n\r\n");
    startProgram();
    connectAtStartup();
    EXPECT_TRUE(shows("Found on COM1!")) << terminalText();
    EXPECT_FALSE(shows("Press Alt-D for the dialing directory.")) << terminalText();
    EXPECT_EQ(m->baud(), 2400u);
    EXPECT_EQ(readFile("TLYT.TXT").substr(0, 9), "2400\r\n1\r\n");
}

// With no TLYT.TXT, the program counts as running for the first time and points to the directory
// after the search.
TEST_F(ModemSearchTest, FirstRunSearchesAndPointsToTheDirectory) {
    modem(0, 115200);
    startProgram();
    connectAtStartup();
    EXPECT_TRUE(shows("Found on COM1!")) << terminalText();
    EXPECT_TRUE(shows("Press Alt-D for the dialing directory.")) << terminalText();
}

// The 200 loop passes let the modem's echo and OK arrive and show on the terminal.
TEST_F(ModemSearchTest, AltVSendsTheAttentionCommandAndAltFSearchesAgain) {
    ScriptedModem* m = modem(0, 115200);
    writeFile("TLYT.TXT", "38400\r\n1\r\nATDT\r\n\r\n");
    startProgram();
    connectAtStartup();
    EXPECT_EQ(dispatchCommandKey(KEY_ALT_V), COMMAND_RAN);
    LoopState state;
    for (int i = 0; i < 200; ++i) loopPass(state);
    EXPECT_TRUE(shows("ATE1Q0V1")) << terminalText();
    EXPECT_TRUE(shows("OK")) << terminalText();

    EXPECT_EQ(dispatchCommandKey(KEY_ALT_F), COMMAND_RAN);
    EXPECT_TRUE(shows("Scanning for modem...    Found on COM1!")) << terminalText();
    // Five commands: the one from Alt-V plus four from the search, at 1200, 2400, 9600 and 38400.
    EXPECT_EQ(m->commands, 5);
}

// COM1 gets a 16550A UART with a ChattyHost behind it, and the program starts from settings of
// 38400 bps on COM1.
class ChattyHostTest : public ModemSearchTest {
protected:
    // COM1, saved at 38400 bps, has a host behind it that keeps sending.
    void SetUp() override {
        ModemSearchTest::SetUp();
        auto link = std::make_unique<ChattyHost>();
        host = link.get();
        pc::installUart(COM_BASES[0], COM_IRQS[0], pc::UartModel::U16550A, std::move(link));
        writeFile("TLYT.TXT", "38400\r\n1\r\nATDT\r\n\r\n");
        startProgram();
        connectAtStartup();
    }

    ChattyHost* host = nullptr;
};

// The line never falls quiet, yet the search gives up in time and installs COM1, the only UART, at
// 1200.
TEST_F(ChattyHostTest, TheSearchEndsWhileTheHostKeepsSending) {
    EXPECT_EQ(dispatchCommandKey(KEY_ALT_F), COMMAND_RAN);
    EXPECT_TRUE(host->stillSending()) << "the search waited for the line to fall quiet";
    EXPECT_TRUE(shows("Could not find a modem!")) << terminalText();
    expectInstalled(0, 1200);
}

// ascii and scan are pushed into the BIOS buffer as they are. keptForTheProgram says whether the
// key should still be buffered when the search returns.
struct StopKey {
    const char* name;
    uint8_t ascii, scan;
    bool keptForTheProgram;
};

class SearchStopTest : public ChattyHostTest, public ::testing::WithParamInterface<StopKey> {};

TEST_P(SearchStopTest, AKeyStopsTheSearchAndACommandKeyIsKeptForTheProgram) {
    const StopKey& k = GetParam();
    // The key comes while COM1 is being asked for the modem's answer.
    const KeyAt key(pc::machineMicros() + 2 * SECOND_US, k.ascii, k.scan);
    EXPECT_EQ(dispatchCommandKey(KEY_ALT_F), COMMAND_RAN);
    EXPECT_TRUE(host->stillSending()) << "the key was not seen during the search";
    EXPECT_TRUE(shows("Modem search stopped.")) << terminalText();
    EXPECT_FALSE(shows("Could not find a modem!")) << terminalText();
    // The port and speed in use before the search stay, and the file keeps them.
    expectInstalled(0, 38400);

    // A command key is left in the buffer for the program, while Esc and a letter are consumed by
    // the stop.
    EXPECT_EQ(pc::keyboard::bufferedKeys(), k.keptForTheProgram ? 1 : 0);
    LoopState loop;
    loopPass(loop);
    // The next loop pass reads the kept Alt-X and sets quit.
    EXPECT_EQ(loop.quit, k.keptForTheProgram) << "Alt-X, kept, ends the program at the loop's next pass";
}

// Alt-X has no character (ASCII 0) and scan code 0x2D.
INSTANTIATE_TEST_SUITE_P(Keys, SearchStopTest,
                         ::testing::Values(StopKey{"AltX", 0, 0x2D, true},    // a command key
                                           StopKey{"Esc", 0x1B, 0x01, false},  // only stops the search
                                           StopKey{"Letter", 'a', 0x1E, false}),
                         [](const ::testing::TestParamInfo<StopKey>& key) { return std::string(key.param.name); });

}  // namespace
}  // namespace app::test
