// The modem search against scripted modems and silent ports.
#include "app/commands.h"
#include "app/modem_search.h"
#include "app_fixture.h"

namespace app::test {
namespace {

class ModemSearchTest : public AppTest {
protected:
    void search() {
        startProgram();
        findModem();
    }
    bool shows(const std::string& text) const { return terminalText().find(text) != std::string::npos; }
};

TEST_F(ModemSearchTest, ModemOnCom1BehindThreePortsWithoutUarts) {
    ScriptedModem* m = modem(0, 115200);
    search();
    EXPECT_TRUE(shows("Scanning for modem...    Found on COM1!")) << terminalText();
    EXPECT_TRUE(shows("Testing modem speed...     38400bps!")) << terminalText();
    EXPECT_TRUE(shows("Tallyterm is now installed and ready to use!")) << terminalText();
    EXPECT_EQ(m->bauds, (std::vector<uint32_t>{1200, 2400, 9600, 38400})) << "four attention commands";
    EXPECT_EQ(appState.portIndex, 0);
    EXPECT_EQ(appState.currentSpeed, 38400u);
    ASSERT_NE(openPort(), nullptr);
    EXPECT_EQ(row(25).substr(0, 10), "COM1:38400");
    EXPECT_EQ(readFile("TLYT.TXT").substr(0, 10), "38400\r\n1\r\n");
    EXPECT_FALSE(shows("OK")) << "the replies are consumed, not shown";
    EXPECT_FALSE(appState.flowCheckPending);
}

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

TEST_F(ModemSearchTest, A16450IsNeverTriedAt38400) {
    ScriptedModem* m = modem(3, 115200, pc::UartModel::U16450);
    search();
    EXPECT_TRUE(shows("Found on COM4!")) << terminalText();
    EXPECT_EQ(m->bauds, (std::vector<uint32_t>{1200, 2400, 9600}));
    EXPECT_EQ(appState.currentSpeed, 9600u);
}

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

TEST_F(ModemSearchTest, NoModemAnywhereInstallsTheFirstPortTried) {
    for (int i = 0; i < 4; ++i) cable(i);
    search();
    EXPECT_TRUE(shows("Could not find a modem!  Modem cable?  Power?")) << terminalText();
    EXPECT_TRUE(shows("Press Alt-I for full documentation and troubleshooting information.")) << terminalText();
    EXPECT_TRUE(shows("Press Alt-F to re-test for modem.")) << terminalText();
    EXPECT_TRUE(shows("Installing Tallyterm on COM3 at 1200bps.")) << terminalText();
    EXPECT_EQ(appState.portIndex, 2);
    EXPECT_EQ(appState.currentSpeed, 1200u);
    ASSERT_NE(openPort(), nullptr);
    EXPECT_EQ(row(25).substr(0, 9), "COM3:1200");
    EXPECT_EQ(readFile("TLYT.TXT").substr(0, 9), "1200\r\n3\r\n");
}

TEST_F(ModemSearchTest, NoUartAtAllLeavesNoPortOpen) {
    search();
    EXPECT_TRUE(shows("Installing Tallyterm on COM0 at 1200bps.")) << terminalText();
    EXPECT_EQ(appState.portIndex, -1);
    EXPECT_EQ(openPort(), nullptr);
    EXPECT_EQ(row(25).substr(0, 9), "COM0:1200");
    EXPECT_EQ(readFile("TLYT.TXT").substr(0, 9), "1200\r\n0\r\n");
}

TEST_F(ModemSearchTest, AModemWithoutCtsGetsTheFlowControlWarning) {
    ScriptedModem* m = modem(0, 9600);
    m->lines.cts = false;
    search();
    EXPECT_TRUE(shows("WARNING!  COM1 hardware flow control problem!  Modem cable?  Power?")) << terminalText();
    EXPECT_TRUE(appState.flowCheckPending);
}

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

TEST_F(ModemSearchTest, FirstRunSearchesAndPointsToTheDirectory) {
    modem(0, 115200);
    startProgram();
    connectAtStartup();
    EXPECT_TRUE(shows("Found on COM1!")) << terminalText();
    EXPECT_TRUE(shows("Press Alt-D for the dialing directory.")) << terminalText();
}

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
    EXPECT_EQ(m->commands, 5);
}

}  // namespace
}  // namespace app::test
