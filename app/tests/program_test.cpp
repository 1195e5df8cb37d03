// Start-up: the switches, the files looked for, the start-up banner and
// the shutdown asked for by a signal.
#include "app/commands.h"
#include "app_fixture.h"

namespace app::test {
namespace {

class ProgramTest : public AppTest {
protected:
    // prepareStart with the argument; what it printed.
    std::string prepare(const char* argument, bool& proceed) {
        // argv needs writable char arrays, so both the program name and the argument are copied.
        // With no argument, argc is 1.
        char program[] = "tallyterm";
        std::string copy = argument ? argument : "";
        char* argv[] = {program, copy.data(), nullptr};
        ::testing::internal::CaptureStdout();
        proceed = prepareStart(argument ? 2 : 1, argv);
        return ::testing::internal::GetCapturedStdout();
    }
};

// Switches may come with or without "/" or "-", in either case and in any order. A null argument
// leaves every switch at its default. The fields are compared by name against each case's expected
// values.
TEST_F(ProgramTest, SwitchLettersAnywhereInTheFirstArgument) {
    struct Case {
        const char* argument;
        Switches expected;
    };
    const Case cases[] = {
        {"mx", {true, false, false, false, true, false}},
        {"/X/M", {true, false, false, false, true, false}},
        {"-XM", {true, false, false, false, true, false}},
        {"x1", {false, false, true, false, true, false}},
        {"cDt", {false, true, false, true, false, true}},
        {"?hello", {false, false, false, false, false, false}},
        {nullptr, {}},
    };
    for (const Case& c : cases) {
        const Switches s = parseSwitches(c.argument);
        EXPECT_EQ(s.monochrome, c.expected.monochrome) << c.argument;
        EXPECT_EQ(s.keepCursorShape, c.expected.keepCursorShape) << c.argument;
        EXPECT_EQ(s.dialFirstEntry, c.expected.dialFirstEntry) << c.argument;
        EXPECT_EQ(s.openDirectory, c.expected.openDirectory) << c.argument;
        EXPECT_EQ(s.exitWhenCallEnds, c.expected.exitWhenCallEnds) << c.argument;
        EXPECT_EQ(s.takeOverLine, c.expected.takeOverLine) << c.argument;
    }
}

// Without the manual, prepareStart beeps, prints the message and returns false before any screen
// is created.
TEST_F(ProgramTest, WithoutTheManualTheProgramStopsAtOnce) {
    bool proceed = true;
    EXPECT_EQ(prepare(nullptr, proceed), "\acannot find TLYT.DOC!\n");
    EXPECT_FALSE(proceed);
    EXPECT_EQ(ui::theScreen(), nullptr) << "the screen is not touched";
}

// A manual named in lower case is still found. Each marker file COMnIRQm.TXT sets port n's
// interrupt, and of the two COM3 markers, IRQ5 wins.
TEST_F(ProgramTest, StartsWithTheManualPresentAndReadsTheMarkerFiles) {
    writeFile("tlyt.doc", "manual\r\n");
    writeFile("COM3IRQ2.TXT", "");
    writeFile("COM3IRQ5.TXT", "");
    writeFile("COM4IRQ2.TXT", "");
    bool proceed = false;
    EXPECT_EQ(prepare("/t/c/x", proceed), "");
    EXPECT_TRUE(proceed);
    EXPECT_EQ(comms::com3Interrupt, 5) << "a later marker overrides an earlier one";
    EXPECT_EQ(comms::com4Interrupt, 2);
    EXPECT_TRUE(comms::takeOverLine);
    EXPECT_FALSE(ui::cursorShapeEnabled);
    EXPECT_TRUE(appState.exitWhenCallEnds);
    const std::string settings = appState.settingsPath;
    // The settings path becomes an absolute path on drive C, and the manual's path is the same
    // path with DOC in place of TXT.
    EXPECT_EQ(settings.substr(0, 3), "C:\\");
    EXPECT_EQ(settings.substr(settings.size() - 9), "\\TLYT.TXT");
    EXPECT_TRUE(ui::fileExists(appState.documentationPath));
    EXPECT_EQ(std::string(appState.documentationPath), settings.substr(0, settings.size() - 3) + "DOC");
}

TEST_F(ProgramTest, TheDisplayAtStartUp) {
    writeFile("TLYT.TXT", "2400\r\n0\r\nATDT\r\n\r\n");
    startProgram();
    showBanner();
    EXPECT_EQ(row(1).substr(0, 9), "Tallyterm");
    EXPECT_NE(row(2).find("Alt-X"), std::string::npos);
    EXPECT_EQ(attributeAt(1, 1), 0x0B);
    // The terminal window is 24 rows high, leaving row 25 for the status line.
    EXPECT_EQ(appState.terminalWindow->attribute, 0x0E);
    EXPECT_EQ(attributeAt(80, 24), 0x0E);
    EXPECT_EQ(ui::colourScheme(appState.screen)->menu, 0x70);
    EXPECT_EQ(appState.terminalWindow->height, 24);
    ASSERT_NE(appState.terminalWindow->scrollBack, nullptr);
    EXPECT_TRUE(ui::bitsetContains(appState.commandKeys, KEY_ALT_X));
    EXPECT_FALSE(ui::bitsetContains(appState.commandKeys, KEY_ALT_EQUALS));
}

// The monochrome switch gives the terminal attribute 0x07 even on a colour display, while the menu
// attribute stays 0x70.
TEST_F(ProgramTest, MonochromeSwitchOnAColourDisplay) {
    writeFile("TLYT.DOC", "");
    bool proceed = false;
    prepare("m", proceed);
    ASSERT_TRUE(proceed);
    openDisplay();
    EXPECT_TRUE(appState.monochrome);
    EXPECT_EQ(terminalAttribute(), 0x07);
    EXPECT_EQ(attributeAt(40, 12), 0x07);
    EXPECT_EQ(ui::colourScheme(appState.screen)->menu, 0x70);
}

// Asks for the shutdown the first time the machine services it.
class ShutdownSignal : public pc::Peripheral {
public:
    // Requests the shutdown on the first service call only, and returns false on every call.
    bool service(bool) override {
        if (!sent) requestShutdown();
        sent = true;
        return false;
    }
    bool sent = false;
};

// runTerminalLoop must return after the pass in which the signal arrived, and shutdownProgram then
// closes the port.
TEST_F(ProgramTest, ASignalBetweenCommandsEndsTheLoopAfterItsPass) {
    cable(0, {true, true, false, true});
    writeFile("TLYT.TXT", "38400\r\n1\r\nATDT\r\n\r\n");
    startProgram();
    connectAtStartup();
    ShutdownSignal signal;
    pc::addPeripheral(&signal);
    runTerminalLoop();
    pc::removePeripheral(&signal);
    EXPECT_TRUE(signal.sent);
    shutdownProgram();
    EXPECT_EQ(openPort(), nullptr);
}

TEST_F(ProgramTest, ASignalDuringAStartUpOrACommandEndsTheProgramAtOnce) {
    auto far = cable(0, {true, true, false, true});
    writeFile("TLYT.TXT", "38400\r\n1\r\nATDT\r\n\r\n");
    startProgram();
    connectAtStartup();
    // Outside the loop, a shutdown request must end the process at once with code 0. Reaching
    // std::abort would end it abnormally and fail the check.
    EXPECT_EXIT(
        {
            requestShutdown();
            std::abort();
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace app::test
