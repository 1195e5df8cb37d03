// Dialing an entry and hanging up, against a modem that notes when each
// byte and each change of DTR reached it.
#include "app/commands.h"
#include "app/dialer.h"
#include "app/directory.h"
#include "app/entry_form.h"
#include "app/settings_file.h"
#include "app/terminal_loop.h"
#include "dial_test_support.h"

namespace app::test {
namespace {

constexpr uint64_t TYPING_PAUSE_US = 120000;

class DialerTest : public DialTest {
protected:
    // Microseconds of machine time from `from` to the modem's byte i.
    uint64_t after(size_t i, uint64_t from) const { return modem->bytes.at(i).micros - from; }
    static uint64_t now() { return pc::clock().microsSinceMidnight(); }
};

TEST_F(DialerTest, PrefixIsTypedSlowlyThenNumberAndSuffixGoAtFullSpeed) {
    start(2400, "ATDT9,", ",22", {entry("Office line", "555-1234")});
    const uint64_t start = now();
    dialEntry(0);
    settle();
    ASSERT_EQ(modem->text(), "ATDT9,555-1234,22\r");
    EXPECT_GE(after(0, start), TYPING_PAUSE_US);
    for (size_t i = 1; i < 6; ++i) EXPECT_GE(after(i, modem->bytes[i - 1].micros), TYPING_PAUSE_US) << i;
    // Number, suffix and CR follow the prefix's last byte at once.
    EXPECT_LT(after(modem->bytes.size() - 1, modem->bytes[5].micros), TYPING_PAUSE_US / 10);
    EXPECT_NE(terminalText().find("Dialing Office line\n"), std::string::npos);
}

TEST_F(DialerTest, TheNumberIsSentInUpperCase) {
    start(2400, "ATDT", "", {entry("Lower case host", "bbs.example.com:2323")});
    dialEntry(0);
    settle();
    EXPECT_EQ(modem->text(), "ATDTBBS.EXAMPLE.COM:2323\r");
}

TEST_F(DialerTest, AnSshAddressKeepsItsCase) {
    start(2400, "ATDT", "", {entry("Shell board", "SSH:Guest@bbs.example.com:2222"),
                             entry("Lower prefix", "ssh:sysop@bbs.example.net"),
                             entry("Not ssh", "sshbbs.example.org")});
    dialEntry(0);
    settle();
    EXPECT_EQ(modem->text(), "ATDTSSH:Guest@bbs.example.com:2222\r");
    modem->bytes.clear();
    dialEntry(1);
    settle();
    EXPECT_EQ(modem->text(), "ATDTssh:sysop@bbs.example.net\r");
    modem->bytes.clear();
    dialEntry(2);
    settle();
    EXPECT_EQ(modem->text(), "ATDTSSHBBS.EXAMPLE.ORG\r");
}

struct SpeedCase {
    const char* entrySpeed;
    uint32_t callSpeed;
};

class EntrySpeedTest : public DialerTest, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(EntrySpeedTest, AnEntrysOwnSpeedIsUsedForTheCallOnly) {
    const SpeedCase c = GetParam();
    const std::string callSpeed = std::to_string(c.callSpeed);
    start(2400, "ATDT", "", {entry("Service", "555-0101", c.entrySpeed)});
    dialEntry(0);
    settle();
    EXPECT_EQ(modem->text(), "ATDT555-0101\r");
    EXPECT_EQ(appState.currentSpeed, c.callSpeed);
    EXPECT_EQ(appState.configuredSpeed, 2400u);
    EXPECT_EQ(modem->baud(), c.callSpeed);
    EXPECT_EQ(row(25).substr(0, 6 + callSpeed.size()), "COM1:" + callSpeed + " ");

    // The call is up for a minute, then the carrier drops: the loop's
    // carrier watch puts the configured speed back.
    LoopState loop;
    modem->lines.dcd = true;
    settle();
    clock.setTicks(1000);
    carrierWatch(loop);
    clock.advanceTicks(1092);
    modem->lines.dcd = false;
    settle();
    carrierWatch(loop);
    EXPECT_EQ(appState.currentSpeed, 2400u);
    EXPECT_EQ(modem->baud(), 2400u);
    EXPECT_EQ(row(25).substr(0, 10), "COM1:2400 ");
}

INSTANTIATE_TEST_SUITE_P(Speeds, EntrySpeedTest,
                         ::testing::Values(SpeedCase{"", 2400},        // saved at the current speed
                                           SpeedCase{"9600", 9600},    // a speed of its own
                                           SpeedCase{"230400", 2400})  // hand-edited, beyond the port
);

class CallAtOwnSpeedTest : public DialerTest, public ::testing::WithParamInterface<bool> {
protected:
    // A call to an entry of 9600 bps, the usual speed being 38400, up for a minute.
    void callAtOwnSpeed() {
        start(38400, "ATDT", "", {entry("Slow board", "555-0101", "9600"), entry("Usual board", "555-0102")});
        dialEntry(0);
        modem->lines.dcd = true;
        settle();
        clock.setTicks(1000);
        carrierWatch(loop);
        clock.advanceTicks(1092);
        ASSERT_EQ(modem->baud(), 9600u);
    }
    void hostHangsUp() {
        modem->lines.dcd = false;
        settle();
    }
    // The call has ended: the port is back at the usual speed.
    void expectUsualSpeedAfterTheCall() {
        carrierWatch(loop);
        EXPECT_EQ(appState.currentSpeed, 38400u);
        EXPECT_EQ(modem->baud(), 38400u);
        EXPECT_EQ(row(25).substr(0, 11), "COM1:38400 ");
    }

    LoopState loop;
};

// The prefix and suffix are saved with F2 during the call (param: the host
// hangs up while the form is open).
TEST_P(CallAtOwnSpeedTest, SettingsSavedDuringTheCallKeepTheUsualSpeed) {
    callAtOwnSpeed();
    {
        KeyScript script({'9', ',', ui::KEY_F2});
        if (GetParam()) hostHangsUp();
        EXPECT_EQ(dispatchCommandKey(KEY_ALT_E), COMMAND_RAN);
    }
    EXPECT_EQ(readFile("TLYT.TXT").substr(0, 14), "38400\r\n1\r\n9,\r\n");
    if (!GetParam()) {
        EXPECT_EQ(modem->baud(), 9600u) << "the call goes on at its own speed";
        hostHangsUp();
    }
    expectUsualSpeedAfterTheCall();
}

INSTANTIATE_TEST_SUITE_P(HostHangsUpDuringTheForm, CallAtOwnSpeedTest, ::testing::Bool());

TEST_F(CallAtOwnSpeedTest, EntriesMadeDuringTheCallCompareWithTheUsualSpeed) {
    callAtOwnSpeed();
    EXPECT_EQ(composeEntry(ui::String("Slow"), ui::String("555-0103"), 9600).text(), entry("Slow", "555-0103", "9600"));
    EXPECT_EQ(composeEntry(ui::String("Usual"), ui::String("555-0104"), 38400).text(), entry("Usual", "555-0104"));
}

TEST_F(CallAtOwnSpeedTest, TheNextDialWithoutASpeedOfItsOwnRunsAtTheUsualSpeed) {
    callAtOwnSpeed();
    hostHangsUp();
    dialEntry(1);  // before the carrier watch has seen the end of the call
    settle();
    EXPECT_EQ(appState.configuredSpeed, 38400u);
    EXPECT_EQ(appState.currentSpeed, 38400u);
    EXPECT_EQ(modem->baud(), 38400u);
    saveSettingsOrWarn();
    EXPECT_EQ(readFile("TLYT.TXT").substr(0, 7), "38400\r\n");
}

TEST_F(DialerTest, DialingPastTheLastEntrySendsNothing) {
    start(2400, "ATDT", "", {});
    const std::string screen = terminalText();
    dialEntry(0);
    settle();
    EXPECT_EQ(modem->text(), "");
    EXPECT_EQ(terminalText(), screen);
}

TEST_F(DialerTest, HangUpEscapesDropsDtrAndSendsAth0) {
    start(2400, "ATDT", "", {entry("Service", "555-0101")});
    modem->reply("stale host text");
    settle();
    modem->answerToDtrDrop = "\r\nNO CARRIER\r\n";
    const uint64_t start = now();
    hangUp();
    settle();
    ASSERT_EQ(modem->text(), "+++ATH0\r");
    EXPECT_GE(after(0, start), 1000000u) << "a second of silence before the escape";
    EXPECT_LT(after(2, modem->bytes[0].micros), TYPING_PAUSE_US / 10);
    ASSERT_EQ(modem->dtrChanges.size(), 2u);
    EXPECT_FALSE(modem->dtrChanges[0].on);
    EXPECT_GE(modem->dtrChanges[0].micros, modem->bytes[2].micros);
    EXPECT_TRUE(modem->dtrChanges[1].on);
    EXPECT_GE(modem->dtrChanges[1].micros - modem->dtrChanges[0].micros, 400000u);
    EXPECT_GE(after(3, modem->dtrChanges[1].micros), 1000000u) << "a second before ATH0";

    const std::string screen = terminalText();
    EXPECT_NE(screen.find("Disconnecting...\n\nNO CARRIER\n"), std::string::npos) << screen;
    EXPECT_EQ(screen.find("stale"), std::string::npos) << "what waited was discarded";
}

}  // namespace
}  // namespace app::test
