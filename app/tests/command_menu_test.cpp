// The command menu, next port and next speed, driven by scripted keys.
#include "app/command_menu.h"
#include "app/commands.h"
#include "app/port_speed_commands.h"
#include "dial_test_support.h"

namespace app::test {
namespace {

using ui::KEY_DOWN;
using ui::KEY_END;
using ui::KEY_ENTER;
using ui::KEY_ESC;

// Alt-Q as a key code: 256 plus 0x10, which is key 272. That is the first code in the range the
// hot-key test maps to letters, and no menu item claims it.
constexpr ui::KeyCode KEY_ALT_Q = 256 + 0x10;
// The highlighted item's attribute, the reverse of the 0x70 that the other items show.
constexpr uint8_t SELECTION_BAR = 0x07;

class CommandMenuTest : public AppTest {
protected:
    // Every COM port on a cable, the program on COM1 at 38400.
    void SetUp() override {
        // Every test gets four cabled COM ports and the program running on COM1 at 38400.
        AppTest::SetUp();
        // The far ends are kept so tests can read what was sent on a port and the line format it
        // was given.
        for (int i = 0; i < 4; ++i) far[i] = cable(i);
        startOnCom1();
    }
    // The KeyScript is built before commandMenu runs so the menu reads its keys from it. It is
    // returned so the caller can inspect the screen captured before each key. An overrun other
    // than 0 fails the test.
    std::unique_ptr<KeyScript> runMenu(std::vector<ui::KeyCode> keys, bool& exit) {
        auto script = std::make_unique<KeyScript>(std::move(keys));
        exit = commandMenu();
        EXPECT_EQ(script->overrun, 0);
        return script;
    }
    // Line n (1-based) of the settings file.
    static std::string settingsLine(int n) {
        // Settings lines end in CR LF. For a file starting "57600\r\n2\r\n", n = 2 skips past the
        // first CR LF to offset 7 and returns "2".
        std::string text = readFile("TLYT.TXT");
        size_t at = 0;
        for (int i = 1; i < n; ++i) at = text.find("\r\n", at) + 2;
        return text.substr(at, text.find("\r\n", at) - at);
    }
    // The attribute of the first letter of the row's text (before key i).
    static uint8_t attributeOf(const KeyScript& script, size_t i, const std::string& text) {
        // rowWith gives 0 when no row holds the text, and 0 is then returned as the attribute. The
        // column passed on is 1-based, hence find plus 1.
        const int r = script.rowWith(i, text);
        if (r == 0) return 0;
        return script.attribute(i, static_cast<int>(script.row(i, r).find(text)) + 1, r);
    }

    std::shared_ptr<pc::MemoryFarEnd> far[4];
};

TEST_F(CommandMenuTest, ItemsShowThePortAndTheRatePadded) {
    // Port index 1 and 115200 are set first so the item texts must show COM2 and the rate with a
    // thousands comma.
    appState.portIndex = 1;
    appState.currentSpeed = 115200;
    const char* const* items = commandMenuItems();
    EXPECT_STREQ(items[1], "Port: COM2                     (Alt-P)");
    EXPECT_STREQ(items[2], "Rate: 115,200bps               (Alt-R)");
    EXPECT_STREQ(items[8], "Save a picture of the screen   (Alt-G)");
    EXPECT_STREQ(items[11], "ZModem download (receive file)");
    // The item list is closed by a null after COMMAND_MENU_ITEMS entries.
    EXPECT_EQ(items[COMMAND_MENU_ITEMS], nullptr);

    // exit starts true so the test sees the menu set it false on Esc.
    bool exit = true;
    const std::string before = terminalText();
    auto script = runMenu({KEY_ESC}, exit);
    EXPECT_FALSE(exit);
    const int title = script->rowWith(0, "Tallyterm Menu");
    ASSERT_GT(title, 0);
    const int first = script->rowWith(0, "Dialing directory");
    EXPECT_EQ(script->rowWith(0, "Port: COM2                     (Alt-P)"), first + 1);
    EXPECT_EQ(script->rowWith(0, "Rate: 115,200bps               (Alt-R)"), first + 2);
    // Exit program sits 16 rows below the first item, one row per item.
    EXPECT_EQ(script->rowWith(0, "Exit program                   (Alt-X)"), first + 16);
    EXPECT_EQ(attributeOf(*script, 0, "Dialing directory"), SELECTION_BAR);
    EXPECT_EQ(attributeOf(*script, 0, "Port: COM2"), 0x70);
    // While the menu is open, the status line keeps the port and speed but its hints become
    // ESC-Exit.
    EXPECT_EQ(hintsOf(script->row(0, 25)), "COM2:115200 | ESC-Exit");
    // Gone without a trace.
    EXPECT_EQ(terminalText(), before);
    EXPECT_EQ(hintsOf(row(25)), "COM2:115200 | Alt-M-Tallyterm Menu");
}

// For each key from 272 to 306, menuItemForKey gives a 1-based item or 0. The string maps key
// minus 272 to a letter, with spaces where no letter applies. For example, 281 gives index 9, 'P',
// so the item must end "(Alt-P)" at column 31.
TEST_F(CommandMenuTest, EveryHotKeyInATextSelectsItsItem) {
    const char* const* items = commandMenuItems();
    int withKey = 0;
    for (ui::KeyCode key = 272; key <= 306; ++key) {
        const int item = menuItemForKey(key);
        if (item == 0) continue;
        ++withKey;
        const std::string text = items[item - 1];
        const char letter = "QWERTYUIOP    ASDFGHJKL     ZXCVBNM"[key - 272];
        EXPECT_EQ(text.substr(31), std::string("(Alt-") + letter + ")") << key;
    }
    // Fifteen items carry a hot key. Alt-M and Alt-Q carry none, and both close the menu.
    EXPECT_EQ(withKey, 15);
    EXPECT_EQ(menuItemForKey(KEY_ALT_M), 0);
    EXPECT_EQ(menuItemForKey(KEY_ALT_Q), 0);
}

TEST_F(CommandMenuTest, AltMAltQAndEscCloseTheMenuWithoutAction) {
    const std::string before = terminalText();
    // Each of these keys must leave the screen, the port, the speed and the line untouched.
    for (ui::KeyCode key : {KEY_ALT_M, KEY_ALT_Q, KEY_ESC}) {
        bool exit = true;
        runMenu({key}, exit);
        EXPECT_FALSE(exit) << key;
        EXPECT_EQ(terminalText(), before) << key;
        EXPECT_EQ(appState.portIndex, 0);
        EXPECT_EQ(appState.currentSpeed, 38400u);
        EXPECT_EQ(sent(*far[0]), "");
    }
}

TEST_F(CommandMenuTest, PortAndRateItemsChangeAndReopenTheMenuOnThemselves) {
    bool exit = true;
    // Alt-P, then Enter on the Rate item, then Esc.
    auto script = runMenu({KEY_ALT_P, KEY_DOWN, KEY_ENTER, KEY_ESC}, exit);
    EXPECT_FALSE(exit);
    ASSERT_GT(script->rowWith(1, "Port: COM2"), 0) << "the menu opens again with the new port";
    EXPECT_EQ(attributeOf(*script, 1, "Port: COM2"), SELECTION_BAR);
    EXPECT_EQ(hintsOf(script->row(1, 25)), "COM2:38400 | ESC-Exit");
    EXPECT_EQ(attributeOf(*script, 3, "Rate: 57,600bps"), SELECTION_BAR);
    EXPECT_EQ(appState.portIndex, 1);
    EXPECT_EQ(appState.currentSpeed, 57600u);
    EXPECT_EQ(settingsLine(1), "57600");
    EXPECT_EQ(settingsLine(2), "2");
    EXPECT_EQ(hintsOf(row(25)), "COM2:57600 | Alt-M-Tallyterm Menu");
}

TEST_F(CommandMenuTest, ExitProgramEndsTheProgram) {
    // Three key sequences, each of which must end the menu with exit true.
    const std::vector<std::vector<ui::KeyCode>> ways = {{KEY_ALT_X}, {KEY_END, KEY_ENTER}, {'E', KEY_ENTER}};
    for (const auto& keys : ways) {
        bool exit = false;
        runMenu(keys, exit);
        EXPECT_TRUE(exit) << keys.front();
    }
    KeyScript script({KEY_ALT_X});
    // Through dispatchCommandKey, Alt-M opens the menu. Choosing Exit gives COMMAND_EXIT, and Esc
    // gives COMMAND_RAN.
    EXPECT_EQ(dispatchCommandKey(KEY_ALT_M), COMMAND_EXIT);
    KeyScript escape({KEY_ESC});
    EXPECT_EQ(dispatchCommandKey(KEY_ALT_M), COMMAND_RAN);
}

TEST_F(CommandMenuTest, ItemsRunTheirCommands) {
    showLine("some text");
    bool exit = true;
    // Clear screen is the fourth item.
    runMenu({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER}, exit);
    // After Clear screen, the 24-row terminal window holds only empty lines.
    EXPECT_EQ(terminalText(), std::string(24, '\n'));
    runMenu({KEY_ALT_V}, exit);
    // Alt-V is shown sending its command string to COM1's far end.
    EXPECT_EQ(sent(*far[0]), "\rATE1Q0V1\r");
}

TEST_F(CommandMenuTest, AltPFourTimesComesBackWithStatusLineAndSettingsFollowing) {
    for (int port : {2, 3, 4, 1}) {
        EXPECT_EQ(dispatchCommandKey(KEY_ALT_P), COMMAND_RAN);
        ASSERT_NE(openPort(), nullptr);
        EXPECT_EQ(appState.port->base, COM_BASES[port - 1]);
        EXPECT_EQ(hintsOf(row(25)), "COM" + std::to_string(port) + ":38400 | Alt-M-Tallyterm Menu");
        EXPECT_EQ(settingsLine(2), std::to_string(port));
    }
}

TEST_F(CommandMenuTest, AltRFrom115200GivesThe300AndTheLineFollows) {
    appState.currentSpeed = 115200;
    ASSERT_TRUE(openConfiguredPort());
    EXPECT_EQ(dispatchCommandKey(KEY_ALT_R), COMMAND_RAN);
    EXPECT_EQ(appState.currentSpeed, 300u);
    EXPECT_EQ(appState.configuredSpeed, 300u);
    // 115200 / 300 gives the divisor of 384 that the port must be set to.
    EXPECT_EQ(far[0]->format().divisor, 384);
    EXPECT_EQ(hintsOf(row(25)), "COM1:300 | Alt-M-Tallyterm Menu");
    EXPECT_EQ(settingsLine(1), "300");
}

TEST(FollowingSpeed, StepsThroughTheListAndLeavesOtherSpeeds) {
    // Speeds in the list step to the next one, and 115200 wraps to 300. Speeds not in the list,
    // such as 4800 and 0, come back unchanged.
    const std::pair<uint32_t, uint32_t> cases[] = {{300, 1200},      {1200, 2400},   {2400, 9600},
                                                   {9600, 19200},    {19200, 38400}, {38400, 57600},
                                                   {57600, 115200},  {115200, 300},  {4800, 4800},
                                                   {0, 0}};
    for (const auto& [from, to] : cases) EXPECT_EQ(followingSpeed(from), to) << from;
}

// Unlike CommandMenuTest, no port is cabled up front, so each test chooses which ports can open.
class PortFailureTest : public AppTest {};

TEST_F(PortFailureTest, NextPortSkipsPortsThatDoNotOpen) {
    cable(0);
    cable(2);
    // Only COM1 and COM3 are cabled. nextPort must skip COM2 to reach index 2, then skip COM4 and
    // wrap to index 0, with no warning shown.
    startOnCom1();
    nextPort();
    EXPECT_EQ(appState.portIndex, 2);
    nextPort();
    EXPECT_EQ(appState.portIndex, 0);
    ASSERT_NE(openPort(), nullptr);
    EXPECT_EQ(terminalText().find("WARNING"), std::string::npos);
}

TEST_F(PortFailureTest, WhenNoPortOpensOneRoundEndsWithAWarning) {
    // No port is cabled and the settings name COM2 at 2400. After a full round nextPort stays on
    // index 1 and warns, and nextSpeed keeps 2400 and warns. The saved speed and port stay as they
    // were.
    writeFile("TLYT.TXT", "2400\r\n2\r\nATDT\r\n\r\n");
    startProgram();
    nextPort();
    EXPECT_EQ(appState.portIndex, 1);
    EXPECT_EQ(openPort(), nullptr);
    EXPECT_NE(terminalText().find("WARNING!  No serial port could be opened!"), std::string::npos);
    nextSpeed();
    EXPECT_EQ(appState.currentSpeed, 2400u);
    EXPECT_NE(terminalText().find("WARNING!  COM2 could not be opened at any speed!"), std::string::npos);
    EXPECT_EQ(readFile("TLYT.TXT").substr(0, 9), "2400\r\n2\r\n");
    EXPECT_EQ(hintsOf(row(25)), "COM2:2400 | Alt-M-Tallyterm Menu");
}

TEST_F(PortFailureTest, APortWithoutCtsOpensWithTheFlowControlWarning) {
    cable(0);
    // The lines are given CTS down and DSR up, the order RecordingModem uses. The port still
    // opens, but a flow-control check stays pending and a warning is shown.
    cable(1, {false, true, false, false});
    startOnCom1();
    nextPort();
    EXPECT_EQ(appState.portIndex, 1);
    EXPECT_TRUE(appState.flowCheckPending);
    EXPECT_NE(terminalText().find("COM2 hardware flow control problem!"), std::string::npos);
}

}  // namespace
}  // namespace app::test
