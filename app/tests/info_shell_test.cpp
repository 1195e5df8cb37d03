// The information screen, the DOS shell and clear screen.
#include "app/clear_screen.h"
#include "app/commands.h"
#include "app/info_screen.h"
#include "app/shell_command.h"
#include "dial_test_support.h"
#include "screen_script.h"
#include "pc/bus.h"
#include "pc/interrupts.h"
#include "ui/scrolling.h"

namespace app::test {
namespace {

using ui::KEY_ESC;
using ui::KEY_PGDN;

// Key codes at or above 256 stand for keys with no character: KeyScript::press pushes ASCII 0 with
// scan code key − 256, so this is scan code 0x10 with no character.
constexpr ui::KeyCode KEY_ALT_Q = 256 + 0x10;

// Each test starts with a 60-line TLYT.DOC, a cable on COM1 and the program running on COM1 with
// "terminal text" on the screen.
class InfoScreenTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        std::string manual;
        for (int i = 1; i <= 60; ++i) manual += "Manual line " + std::to_string(i) + "\r\n";
        writeFile("TLYT.DOC", manual);
        // The far end is kept so that tests can check nothing reached the line while the viewer
        // was open.
        far = cable(0);
        startOnCom1();
        showLine("terminal text");
    }
    // The script is built before Alt-I is dispatched, so it is already registered with the machine
    // when the viewer first waits for a key. An overrun of 0 means the viewer read exactly the
    // scripted keys and never waited past them. The script is returned so the test can read the
    // screens saved before each key.
    std::unique_ptr<KeyScript> run(std::vector<ui::KeyCode> keys, int& result) {
        auto script = std::make_unique<KeyScript>(std::move(keys));
        result = dispatchCommandKey(KEY_ALT_I);
        EXPECT_EQ(script->overrun, 0);
        return script;
    }

    std::shared_ptr<pc::MemoryFarEnd> far;
};

TEST_F(InfoScreenTest, ShowsTheManualUntilEscAndLeavesEverythingAsItWas) {
    const std::string before = terminalText();
    int result = -2;
    auto script = run({KEY_PGDN, KEY_ESC}, result);
    EXPECT_EQ(result, COMMAND_RAN);
    // Screen 0 is the one saved before the first key, that is, the viewer as it first appears.
    const int title = script->rowWith(0, "Information on Tallyterm");
    ASSERT_GT(title, 0);
    EXPECT_EQ(script->rowWith(0, "Manual line 1"), title + 2);
    EXPECT_EQ(script->rowWith(0, "terminal text"), 0) << "the viewer covers the terminal";
    // Screen 1 is saved before Esc, after PgDn has moved the page on.
    EXPECT_GT(script->rowWith(1, "Manual line 30"), 0);
    EXPECT_EQ(hintsOf(script->row(0, 25)), "ESC-Exit");
    // After Esc, both the terminal text and the status-line hints must be back as they were before
    // Alt-I.
    EXPECT_EQ(terminalText(), before);
    EXPECT_EQ(hintsOf(row(25)), "COM1:38400 | Alt-M-Tallyterm Menu");
    EXPECT_EQ(sent(*far), "");
}

TEST_F(InfoScreenTest, ACommandKeyClosesTheViewerAndRunsItsCommand) {
    int result = -2;
    // Alt-D: the dialing directory, left with Esc.
    auto script = run({KEY_ALT_D, KEY_ESC}, result);
    EXPECT_EQ(result, COMMAND_RAN);
    // Screen 1 is taken while the directory waits for Esc; the directory has replaced the viewer
    // rather than opening over it.
    EXPECT_GT(script->rowWith(1, "Dialing Directory"), 0);
    EXPECT_EQ(script->rowWith(1, "Manual line 1"), 0) << "the viewer has closed";
    // Alt-Q is a command key without a command: the viewer closes, nothing else.
    run({KEY_ALT_Q}, result);
    EXPECT_EQ(result, COMMAND_RAN);
    // Neither the Alt-D nor the Alt-Q round sent anything to the far end.
    EXPECT_EQ(sent(*far), "");
}

TEST_F(InfoScreenTest, AnExitAskedForInTheViewerEndsTheProgram) {
    // Two key sequences should end the program: Alt-X pressed in the viewer, and the menu opened
    // from the viewer followed by its exit.
    const std::vector<std::vector<ui::KeyCode>> ways = {
        {KEY_ALT_X},
        {KEY_ALT_M, KEY_ALT_X},  // "Exit program" in the menu opened from the viewer
    };
    for (const auto& keys : ways) {
        int result = 0;
        run(keys, result);
        // Streaming the key count tells which of the two ways failed.
        EXPECT_EQ(result, COMMAND_EXIT) << keys.size();
    }
    // The menu's own item for the information screen passes it on.
    KeyScript script({KEY_ALT_I, KEY_ALT_X});
    // Alt-M opens the menu, the script's Alt-I picks the information item, and Alt-X in the viewer
    // must pass COMMAND_EXIT back through both.
    EXPECT_EQ(dispatchCommandKey(KEY_ALT_M), COMMAND_EXIT);
    EXPECT_EQ(script.overrun, 0);
}

TEST_F(InfoScreenTest, AManualThatHasGoneIsReported) {
    // The manual is deleted after start-up, so the viewer itself must report that the file is
    // missing; the dialog is answered with Esc.
    ASSERT_EQ(std::remove("TLYT.DOC"), 0);
    ScreenScript script({{"Cannot find file TLYT.DOC", KEY_ESC}});
    EXPECT_EQ(dispatchCommandKey(KEY_ALT_I), COMMAND_RAN);
    EXPECT_EQ(script.missed, 0);
}

// Notes what the port looked like while the command interpreter ran.
class RecordingShell : public pc::CommandInterpreter {
public:
    // Takes a snapshot at the moment the shell would run: the program path, the UART's IER (base +
    // 1) and MCR (base + 4), the vector for the port's IRQ (IRQ n uses vector 8 + n) and the
    // character in the top-left cell of video memory.
    int run(const std::string& commandInterpreter) override {
        program = commandInterpreter;
        ier = pc::inb(COM_BASES[0] + 1);
        mcr = pc::inb(COM_BASES[0] + 4);
        vector = pc::getVector(8 + COM_IRQS[0]);
        firstRow = static_cast<char>(pc::video::memory()[0]);
        return 0;
    }
    std::string program;
    // 0xFF and null start values tell a shell that never ran apart from one that saw the registers
    // cleared.
    uint8_t ier = 0xFF;
    uint8_t mcr = 0xFF;
    pc::InterruptHandler vector = nullptr;
    char firstRow = 0;
};

class ShellTest : public AppTest {
protected:
    // The RecordingShell objects live on each test's stack, so the interpreter is unset here
    // before they go out of scope.
    void TearDown() override {
        pc::setCommandInterpreter(nullptr);
        AppTest::TearDown();
    }
};

TEST_F(ShellTest, ThePortIsSilencedDuringTheShellAndRestoredAfterIt) {
    auto far = cable(0, {true, true, true, false});
    startOnCom1();
    showLine("terminal text");
    const std::string before = terminalText();
    // These are the register and vector values from before the shell, compared with what the shell
    // saw and with the state after it returns.
    const uint8_t ier = pc::inb(COM_BASES[0] + 1);
    const uint8_t mcr = pc::inb(COM_BASES[0] + 4);
    const pc::InterruptHandler ours = pc::getVector(8 + COM_IRQS[0]);
    RecordingShell shell;
    pc::setCommandInterpreter(&shell);
    // The program path the shell receives must be the value of COMSPEC.
    setenv("COMSPEC", "/bin/true", 1);

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(dispatchCommandKey(KEY_ALT_S), COMMAND_RAN);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\ntype  EXIT  when done\n");
    unsetenv("COMSPEC");

    EXPECT_EQ(shell.program, "/bin/true");
    // An IER of 0 means all UART interrupts are off while the shell runs.
    EXPECT_EQ(shell.ier, 0);
    EXPECT_EQ(shell.mcr & 0x08, 0) << "OUT2 off";
    EXPECT_EQ(shell.mcr & 0x01, 1) << "DTR stays up: the call is kept";
    EXPECT_NE(shell.vector, ours) << "the vector is given back";
    EXPECT_NE(shell.firstRow, 't') << "the DOS screen is shown";

    // After the shell returns, the registers, the vector and the terminal screen must all be as
    // they were before it.
    EXPECT_EQ(pc::inb(COM_BASES[0] + 1), ier);
    EXPECT_EQ(pc::inb(COM_BASES[0] + 4), mcr);
    EXPECT_EQ(pc::getVector(8 + COM_IRQS[0]), ours);
    EXPECT_EQ(terminalText(), before);
    // Receiving and typing after the shell show that the port works again in both directions.
    far->send("after the shell");
    sent(*far);
    drainReceived();
    EXPECT_NE(terminalText().find("after the shell"), std::string::npos);
    sendString("typed");
    EXPECT_EQ(sent(*far), "typed");
}

TEST_F(ShellTest, WorksWithoutAnOpenPort) {
    // No cable and no connect, so no port is open, yet the interpreter must still be called.
    startProgram();
    RecordingShell shell;
    pc::setCommandInterpreter(&shell);
    ::testing::internal::CaptureStdout();
    shellToDos();
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(shell.program.empty());
}

TEST_F(ShellTest, ClearScreenResetsTheTerminalAndKeepsTheRowsInTheScrollBack) {
    startProgram();
    // Bold red, a line end, a scrolling region of rows 5–10 and origin mode: clear screen must
    // undo each of these.
    showText("\033[1;31mred text\r\n\033[5;10r\033[?6h");
    EXPECT_EQ(dispatchCommandKey(KEY_ALT_C), COMMAND_RAN);
    // An empty 24-row screen reads as 24 line ends.
    EXPECT_EQ(terminalText(), std::string(24, '\n'));
    // The 24 cleared rows are the newest lines of the scroll-back buffer.
    const ui::ScrollBackBuffer* buffer = appState.terminalWindow->scrollBack;
    const uint16_t stored = ui::storedLineCount(buffer);
    ASSERT_GE(stored, 24);
    // stored − 24 is the oldest of the 24 rows pushed into the scroll-back, which is the screen's
    // top row. Its first 9 bytes are "red text" and one blank.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ui::storedLine(buffer, stored - 24)), 9), "red text ");
    EXPECT_EQ(appState.terminalWindow->attribute, terminalAttribute());
    showText("home");
    // "home" landing on row 1 shows the cursor is home and neither the scrolling region nor origin
    // mode moves it to row 5.
    EXPECT_EQ(row(1), "home") << "cursor home, no scrolling region, no origin mode";
    // The new text has the terminal's plain attribute, not the red one.
    EXPECT_EQ(attributeAt(1, 1), 0x0E);
}

}  // namespace
}  // namespace app::test
