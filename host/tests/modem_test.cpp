// The built-in modem: its AT commands, dial strings and escape on their own,
// then calls to hosts the test plays on loopback, on the manual clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <atomic>
#include <thread>

#include "host/modem_dial.h"
#include "host/modem_escape.h"
#include "host/modem_link.h"
#include "host/telnet_protocol.h"
#include "host/tests/modem_test_support.h"
#include "pc/clock.h"
#include "pc/machine.h"

namespace host {
namespace {

using test::bytes;
using test::type;

// Everything the modem has for the terminal right now.
std::string drain(pc::SerialLink& link) {
    // The loop reads in 64-byte chunks until receive returns 0, and takes only what is already
    // queued; it never services the modem.
    std::string out;
    uint8_t buffer[64];
    size_t n;
    while ((n = link.receive(buffer, sizeof buffer)) > 0) out.append(reinterpret_cast<char*>(buffer), n);
    return out;
}

// Each case uses a new modem, so no setting carries over from one case to the next.
TEST(ModemCommands, AnswerAsAHayesModem) {
    struct Case {
        std::string typed;
        std::string answer;
    };
    const std::string ok = "\r\nOK\r\n";
    const std::string error = "\r\nERROR\r\n";
    // A few cases show the finer rules. "ATE0Z" turns echo back on through the reset, so the next
    // AT is echoed. "ATE0X9" answers ERROR, yet E0 has already taken effect, since the next AT is
    // not echoed. V0 gives bare codes ended by CR, with 4 for ERROR, and Q1 hides even errors.
    // Backspace echoes "\b \b" when it erases something, but nothing when the command line is
    // empty. A/ repeats the last command without a CR. &F puts S7 back to 50.
    const Case cases[] = {
        {"AT\r", "AT\r" + ok},
        {"at\r", "at\r" + ok},
        {"\rATE1Q0V1\r", "\rATE1Q0V1\r" + ok},
        {"ATE0\rAT\r", "ATE0\r" + ok + ok},
        {"ATE0Z\rAT\r", "ATE0Z\r" + ok + "AT\r" + ok},
        {"ATV0\rAT\r", "ATV0\r0\rAT\r0\r"},
        {"ATE0V0\rATJ\r", "ATE0V0\r0\r4\r"},
        {"ATQ1\rATJ\r", "ATQ1\rATJ\r"},
        {"ATE0X9\rAT\r", "ATE0X9\r" + error + ok},
        {"hello\r", "hello\r"},
        {"ATS7?\r", "ATS7?\r\r\n050\r\n" + ok},
        {"ATS7=30 S0=2 S7? S0?\r", "ATS7=30 S0=2 S7? S0?\r\r\n030\r\n\r\n002\r\n" + ok},
        {"ats12=255s12?\r", "ats12=255s12?\r\r\n255\r\n" + ok},
        {"ATS2?S3?S4?S5?\r", "ATS2?S3?S4?S5?\r\r\n043\r\n\r\n013\r\n\r\n010\r\n\r\n008\r\n" + ok},
        {"ATS13?\r", "ATS13?\r" + error},
        {"ATS7=256\r", "ATS7=256\r" + error},
        {"ATS=1\r", "ATS=1\r" + error},
        {"ATS7\r", "ATS7\r" + error},
        {"ATS7=20&FS7?\r", "ATS7=20&FS7?\r\r\n050\r\n" + ok},
        {"ATZQ\b\r", "ATZQ\b \b\r" + ok},
        {"AT\b\bE0\r", "ATE0\r" + ok},  // nothing to delete: nothing echoed
        {"ATS7=9\rATS7?\rA/", "ATS7=9\r" + ok + "ATS7?\r\r\n009\r\n" + ok + "A/\r\n009\r\n" + ok},
        {"ATI\r", "ATI\r\r\nTallyterm built-in modem\r\n" + ok},
        {"ATI1\r", "ATI1\r\r\nON HOOK\r\n" + ok},
        {"ATI2\r", "ATI2\r" + error},
        {"AT&C0&D1&K3X4M0L2H0H1\r", "AT&C0&D1&K3X4M0L2H0H1\r" + ok},
        {"AT&D4\r", "AT&D4\r" + error},
        {"AT&C2\r", "AT&C2\r" + error},
        {"AT&Q\r", "AT&Q\r" + error},
        {"ATE2\r", "ATE2\r" + error},
        {"AT+NET?\r", "AT+NET?\r\r\n+NET: 2\r\n" + ok},
        {"AT+NET1+NET?\r", "AT+NET1+NET?\r\r\n+NET: 1\r\n" + ok},
        {"AT+NET=0+NET?\r", "AT+NET=0+NET?\r\r\n+NET: 0\r\n" + ok},
        {"AT+NET3\r", "AT+NET3\r" + error},
        {"AT+FOO\r", "AT+FOO\r" + error},
        {"ATO\r", "ATO\r\r\nNO CARRIER\r\n"},
        {"ATA\r", "ATA\r\r\nNO CARRIER\r\n"},
        {"ATD\r", "ATD\r\r\nNO DIALTONE\r\n"},
        {"ATDT5551234\r", "ATDT5551234\r\r\nNO DIALTONE\r\n"},
        {"ATDT;rm -rf /\r", "ATDT;rm -rf /\r\r\nNO DIALTONE\r\n"},
        {"AT" + std::string(300, 'E') + "\r", "AT" + std::string(300, 'E') + "\r" + error},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto modem = makeModemLink();
        type(*modem, c.typed);
        EXPECT_EQ(drain(*modem), c.answer);
    }
}

TEST(ModemCommands, ModemLinesFollowTheSettings) {
    auto modem = makeModemLink();
    pc::ModemLines lines = modem->modemLines();
    // On hook, with the default &C1, DCD is low; &C0 holds it high, and going back to &C1 lowers
    // it again.
    EXPECT_TRUE(lines.cts && lines.dsr);
    EXPECT_FALSE(lines.dcd);
    type(*modem, "AT&C0\r");
    EXPECT_TRUE(modem->modemLines().dcd);
    type(*modem, "AT&C1\r");
    EXPECT_FALSE(modem->modemLines().dcd);
}

TEST(ModemDial, DialStringsNameHostsAndPorts) {
    std::string phonebook = ::testing::TempDir() + "modem_phonebook.txt";
    // The phonebook holds a comment line, an entry indented with a tab that carries its own
    // comment, an entry with an invalid host and a number with no address. Dialling either of the
    // last two fails.
    std::ofstream(phonebook) << "# numbers of the test hosts\n"
                                "5551234   localhost:2323\n"
                                "  555-0000\t[::1]   # a comment\n"
                                "800123 bad/host\n"
                                "911\n";
    struct Case {
        std::string dial;
        bool ok;
        std::string host;
        uint16_t port;
    };
    // Dial modifiers T and P, commas, spaces and a trailing ';' are dropped, and the port defaults
    // to 23. Dashes, spaces and parentheses in a number are ignored when matching the phonebook.
    // Refused dials include unknown numbers, an empty string, a bad port, an all-digit host, a
    // host that looks like an option, shell code or a path, brackets holding anything but an IPv6
    // address, an unbracketed IPv6 address and a 254-character host.
    const Case cases[] = {
        {"Tbbs.example.org", true, "bbs.example.org", 23},
        {"T BBS.EXAMPLE.ORG:2323", true, "BBS.EXAMPLE.ORG", 2323},
        {"P127.0.0.1:99", true, "127.0.0.1", 99},
        {"t,,my-host_1.example , :6400;", true, "my-host_1.example", 6400},
        {"T[::1]:2323", true, "::1", 2323},
        {"[fe80::1]", true, "fe80::1", 23},
        {"T555-1234", true, "localhost", 2323},
        {"T 555 1234", true, "localhost", 2323},
        {"5550000", true, "::1", 23},
        {"T(555)1234", true, "localhost", 2323},
        {"800123", false, "", 0},
        {"911", false, "", 0},
        {"999", false, "", 0},
        {"", false, "", 0},
        {"T", false, "", 0},
        {"Thost:0", false, "", 0},
        {"Thost:65536", false, "", 0},
        {"Thost:", false, "", 0},
        {"Thost:23x", false, "", 0},
        {"T1234:80", false, "", 0},
        {"T-oProxyCommand=x", false, "", 0},
        {"T$(reboot)", false, "", 0},
        {"Thost;rm -rf /", false, "", 0},
        {"T../../etc/passwd", false, "", 0},
        {"T[::1", false, "", 0},
        {"T[host]:23", false, "", 0},
        // Brackets hold an IPv6 address and nothing else.
        {"T[831]", false, "", 0},
        {"T[abc]:23", false, "", 0},
        {"T[192.0.2.7]", false, "", 0},
        {"T[::ffff:192.0.2.7]:2323", true, "::ffff:192.0.2.7", 2323},
        {"T[1:2:3]", false, "", 0},
        {"T::1", false, "", 0},
        {"T" + std::string(254, 'a'), false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dial);
        DialTarget target;
        ASSERT_EQ(resolveDialString(c.dial, phonebook, target), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(target.host, c.host);
        EXPECT_EQ(target.port, c.port);
    }
    DialTarget target;
    // Without a phonebook path, or with a file that is missing, no number resolves.
    EXPECT_FALSE(resolveDialString("5551234", "", target));
    EXPECT_FALSE(resolveDialString("5551234", phonebook + ".missing", target));
    std::remove(phonebook.c_str());
}

TEST(ModemEscape, NeedsGuardTimeAroundThreePluses) {
    // The default guard time is one second (S12 = 50).
    struct Case {
        const char* name;
        std::vector<std::pair<char, uint64_t>> sent;  // byte and time in ms
        uint64_t checkedAt;                           // ms
        bool complete;
    };
    const Case cases[] = {
        {"silence around", {{'+', 1000}, {'+', 1100}, {'+', 1200}}, 2200, true},
        {"too soon after", {{'+', 1000}, {'+', 1100}, {'+', 1200}}, 2199, false},
        {"no silence before", {{'x', 500}, {'+', 1000}, {'+', 1100}, {'+', 1200}}, 2200, false},
        {"pluses too far apart", {{'+', 1000}, {'+', 2100}, {'+', 2200}}, 3200, false},
        {"a late plus starts afresh", {{'+', 1000}, {'+', 2100}, {'+', 2200}, {'+', 2300}}, 3300, true},
        {"four pluses", {{'+', 1000}, {'+', 1100}, {'+', 1200}, {'+', 1300}}, 2300, false},
        {"data after", {{'+', 1000}, {'+', 1100}, {'+', 1200}, {'a', 1300}}, 2300, false},
        {"two pluses", {{'+', 1000}, {'+', 1100}}, 2100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModemSettings settings;
        EscapeDetector escape;
        escape.restart(0);
        // The detector takes times in microseconds, so the milliseconds are multiplied by 1000.
        for (auto [byte, ms] : c.sent) escape.sent(static_cast<uint8_t>(byte), ms * 1000, settings);
        EXPECT_EQ(escape.complete(c.checkedAt * 1000, settings), c.complete);
    }
    // Data sent without a time is taken to have been sent at the next tick
    // (or the next escape character).
    struct Untimed {
        const char* name;
        std::optional<uint64_t> tickMs;
        bool complete;
    };
    // An untimed write that is ticked at 300 ms leaves 1100 ms of silence before the plus at 1400,
    // so the escape completes at 2500, which is 1000 ms after 1500. A tick at 500 leaves only 900
    // ms. With no tick, the data takes the time of the first plus, which leaves no silence at all.
    const Untimed untimed[] = {
        {"ticked long before", 300, true},
        {"ticked too late", 500, false},
        {"never ticked", std::nullopt, false},
    };
    for (const Untimed& c : untimed) {
        SCOPED_TRACE(c.name);
        ModemSettings settings;
        EscapeDetector escape;
        escape.restart(0);
        const uint8_t plus = '+';
        // mayEscape is false for data that holds no escape character and true for data that holds
        // one.
        EXPECT_FALSE(escape.mayEscape(reinterpret_cast<const uint8_t*>("abc"), 3, settings));
        EXPECT_TRUE(escape.mayEscape(&plus, 1, settings));
        escape.sentData();
        if (c.tickMs) escape.tick(*c.tickMs * 1000);
        for (uint64_t ms : {1400, 1450, 1500}) escape.sent(plus, ms * 1000, settings);
        EXPECT_EQ(escape.complete(2500000, settings), c.complete);
    }
    // Another escape character, no guard time, and escape disabled.
    ModemSettings settings;
    settings.s[S_ESCAPE_CHAR] = '~';
    // With a guard time of 0, the byte just before the tildes does not matter, and the escape
    // completes at the very time of the last tilde.
    settings.s[S_GUARD_TIME] = 0;
    EscapeDetector escape;
    escape.restart(0);
    for (char c : std::string("a~~~")) escape.sent(static_cast<uint8_t>(c), 5, settings);
    EXPECT_TRUE(escape.complete(5, settings));
    // The settings are read when complete is called, so changing S2 to 200 after the tildes turns
    // the same history into no escape.
    settings.s[S_ESCAPE_CHAR] = 200;
    EXPECT_FALSE(escape.complete(5, settings));
}

// Calls to a host the test plays, with the machine on a manual clock.
class ModemCall : public ::testing::Test {
protected:
    void SetUp() override {
        // modem_ is built by its member initializer, before SetUp runs, so it exists before the
        // manual clock is installed; ModemAnswer builds a new modem after this point.
        pc::setClock(&clock_);
        modem_->setLineFormat({3, 0x03});  // 38400 bps
        modem_->setModemControl(true, true);
    }
    void TearDown() override {
        // The modem goes before the clock is removed, and TLYT_PHONEBOOK is cleared for tests that
        // set it.
        modem_.reset();
        pc::setClock(nullptr);
        unsetenv("TLYT_PHONEBOOK");
    }

    bool pumpUntil(const std::function<bool()>& done) {
        // Passing server_ lets the pump service the loopback host as well as the modem.
        return test::pump(*modem_, terminal_, done, &server_);
    }
    bool pumpUntilTerminalHas(const std::string& text) {
        return pumpUntil([&] { return terminal_.find(text) != std::string::npos; });
    }
    // Dials `dial` and takes the call at the server.
    void dialHost(const std::string& dial) {
        // Once CONNECT has shown and the server has accepted, the terminal is cleared, so checks
        // see only what comes after.
        type(*modem_, "ATDT" + dial + "\r");
        ASSERT_TRUE(pumpUntilTerminalHas("CONNECT")) << terminal_;
        ASSERT_TRUE(server_.accept());
        terminal_.clear();
    }
    void pause(double seconds) { clock_.advanceMicros(static_cast<uint64_t>(seconds * 1e6)); }
    // +++ with a second of silence before and after.
    void escape() {
        pause(1.1);
        type(*modem_, "+++");
        pause(1.1);
        ASSERT_TRUE(pumpUntilTerminalHas("\r\nOK\r\n")) << terminal_;
    }

    pc::ManualClock clock_;
    test::LoopbackServer server_;
    std::unique_ptr<pc::SerialLink> modem_ = makeModemLink();
    std::string terminal_;
};

TEST_F(ModemCall, ConnectsAndPassesDataBothWays) {
    EXPECT_FALSE(modem_->modemLines().dcd);
    // In raw TCP all 256 byte values pass both ways unchanged, and "ATH\r" typed while online is
    // only data for the host, so carrier stays high.
    type(*modem_, "ATDT" + server_.address() + "\r");
    ASSERT_TRUE(pumpUntilTerminalHas("CONNECT"));
    EXPECT_EQ(terminal_, "ATDT" + server_.address() + "\r\r\nCONNECT 38400\r\n");
    EXPECT_TRUE(modem_->modemLines().dcd);
    ASSERT_TRUE(server_.accept());
    terminal_.clear();

    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    server_.send("raw" + all);
    // That is 3 bytes of "raw" plus 256.
    ASSERT_TRUE(pumpUntil([&] { return terminal_.size() == all.size() + 3; }));
    EXPECT_EQ(terminal_, "raw" + all);
    type(*modem_, all + "ATH\r");
    ASSERT_TRUE(pumpUntil([&] { return server_.received().size() == all.size() + 4; }));
    EXPECT_EQ(server_.received(), all + "ATH\r");
    EXPECT_TRUE(modem_->modemLines().dcd);
}

TEST_F(ModemCall, EscapeKeepsTheCallAndAtoResumesIt) {
    dialHost(server_.address());
    // Escape goes to command mode with the call kept, and "+++" itself has been sent on to the
    // host.
    escape();
    EXPECT_EQ(terminal_, "\r\nOK\r\n");
    EXPECT_EQ(server_.received(), "+++");  // passed on, as real modems do
    EXPECT_TRUE(modem_->modemLines().dcd);

    // Host data that arrives in command mode is held rather than shown, and it appears only after
    // ATO.
    server_.send("kept for later");
    type(*modem_, "ATI1\r");
    // This waits for the escape's OK followed by the echo of ATI1, then for ATI1's own OK.
    ASSERT_TRUE(pumpUntilTerminalHas("OK\r\nATI1"));
    ASSERT_TRUE(pumpUntilTerminalHas("\r\nOK\r\n"));
    EXPECT_NE(terminal_.find("CONNECTED TO " + server_.address() + ", TCP"), std::string::npos);
    terminal_.clear();
    // Dialling while a call is held answers ERROR.
    type(*modem_, "ATDT" + server_.address() + "\r");
    ASSERT_TRUE(pumpUntilTerminalHas("ERROR"));
    terminal_.clear();
    type(*modem_, "ATO\r");
    ASSERT_TRUE(pumpUntilTerminalHas("kept for later"));
    EXPECT_EQ(terminal_, "ATO\r\r\nCONNECT 38400\r\nkept for later");
    type(*modem_, "online");
    // After ATO, typed data goes to the host right after the "+++" sent before.
    ASSERT_TRUE(pumpUntil([&] { return server_.received() == "+++online"; }));
}

TEST_F(ModemCall, RtsLowHoldsTheHostsDataButNotTheModemsWords) {
    // The second argument lowers RTS. Host data then waits, but the modem's own replies still
    // reach the terminal.
    modem_->setModemControl(true, false);
    dialHost(server_.address());
    server_.send("held");
    int rounds = 0;
    // The predicate only counts, giving 50 pump rounds in which nothing from the host may appear.
    ASSERT_TRUE(pumpUntil([&] { return ++rounds == 50; }));
    EXPECT_EQ(terminal_, "");
    escape();
    type(*modem_, "ATO\r");
    ASSERT_TRUE(pumpUntilTerminalHas("CONNECT 38400\r\n"));
    // The host leaves: the call stands until its last bytes have been taken.
    server_.closeClient();
    rounds = 0;
    ASSERT_TRUE(pumpUntil([&] { return ++rounds == 50; }));
    EXPECT_EQ(terminal_, "\r\nOK\r\nATO\r\r\nCONNECT 38400\r\n");
    EXPECT_TRUE(modem_->modemLines().dcd);
    modem_->setModemControl(true, true);
    ASSERT_TRUE(pumpUntilTerminalHas("NO CARRIER"));
    EXPECT_EQ(terminal_, "\r\nOK\r\nATO\r\r\nCONNECT 38400\r\nheld\r\nNO CARRIER\r\n");
}

TEST_F(ModemCall, PlusesWithoutGuardTimeAreData) {
    dialHost(server_.address());
    pause(1.1);
    // In "a+++" the pluses have no silence before them, and in "+++b" data follows them, so all
    // eight bytes reach the host.
    type(*modem_, "a+++");
    pause(1.1);
    type(*modem_, "+++b");
    pause(1.1);
    ASSERT_TRUE(pumpUntil([&] { return server_.received() == "a++++++b"; }));
    EXPECT_EQ(terminal_, "");
}

TEST_F(ModemCall, AthHangsUp) {
    dialHost(server_.address());
    escape();
    type(*modem_, "ATH\r");
    // ATH closes the connection and drops DCD. A following ATO is answered at once with NO
    // CARRIER, so drain is enough without pumping.
    ASSERT_TRUE(pumpUntil([&] { return !server_.peerOpen(); }));
    EXPECT_FALSE(modem_->modemLines().dcd);
    EXPECT_EQ(terminal_, "\r\nOK\r\nATH\r\r\nOK\r\n");
    type(*modem_, "ATO\r");
    EXPECT_EQ(drain(*modem_), "ATO\r\r\nNO CARRIER\r\n");
}

TEST_F(ModemCall, DtrDropActsAsAndDSays) {
    struct Case {
        const char* setting;
        std::string answer;
        bool callStays;
    };
    const Case cases[] = {
        {"&D0", "", true},
        {"&D1", "\r\nOK\r\n", true},
        {"&D2", "\r\nNO CARRIER\r\n", false},
        {"&D3", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        test::LoopbackServer server;
        auto modem = makeModemLink();
        modem->setModemControl(true, true);
        type(*modem, std::string("ATE0") + c.setting + "DT" + server.address() + "\r");
        std::string terminal;
        ASSERT_TRUE(test::pump(*modem, terminal, [&] { return terminal.find("CONNECT") != std::string::npos; }));
        ASSERT_TRUE(server.accept());
        terminal.clear();
        modem->setModemControl(false, true);
        modem->setModemControl(true, true);
        ASSERT_TRUE(test::pump(*modem, terminal, [&] { return terminal == c.answer; }, &server));
        EXPECT_EQ(modem->modemLines().dcd, c.callStays);
        // The host side must see its peer still open exactly when the call stays.
        ASSERT_TRUE(test::pump(*modem, terminal, [&] { return server.peerOpen() == c.callStays; }, &server));
        if (std::string(c.setting) == "&D3") {  // reset: echo is back on
            type(*modem, "AT\r");
            EXPECT_EQ(drain(*modem), "AT\r\r\nOK\r\n");
        }
    }
}

TEST_F(ModemCall, HostClosingEndsTheCallAfterItsLastBytes) {
    dialHost(server_.address());
    // The host's last bytes reach the terminal before NO CARRIER.
    server_.send("goodbye");
    server_.closeClient();
    ASSERT_TRUE(pumpUntilTerminalHas("NO CARRIER"));
    EXPECT_EQ(terminal_, "goodbye\r\nNO CARRIER\r\n");
    EXPECT_FALSE(modem_->modemLines().dcd);
}

TEST_F(ModemCall, HostClosingInCommandModeEndsTheCall) {
    dialHost(server_.address());
    escape();
    server_.closeClient();
    ASSERT_TRUE(pumpUntilTerminalHas("NO CARRIER"));
    EXPECT_FALSE(modem_->modemLines().dcd);
}

TEST_F(ModemCall, FailedDialsSayWhy) {
    // This listener, built with 0 and with its queue filled, serves as a host that never answers,
    // as the NO ANSWER block below relies on.
    test::LoopbackServer silent(0);
    ASSERT_TRUE(silent.fillQueue());

    struct Case {
        std::string commands;
        std::string answer;
    };
    // A closed port gives BUSY, or code 7 under V0, and a 70-character name under .invalid gives
    // NO DIALTONE.
    const Case cases[] = {
        {"ATDT127.0.0.1:" + std::to_string(test::closedPort()), "\r\nBUSY\r\n"},
        {"ATV0DT127.0.0.1:" + std::to_string(test::closedPort()), "7\r"},
        {"ATDT" + std::string(70, 'x') + ".invalid", "\r\nNO DIALTONE\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands);
        auto modem = makeModemLink();
        type(*modem, "ATE0\r");
        drain(*modem);
        type(*modem, c.commands + "\r");
        std::string terminal;
        ASSERT_TRUE(test::pump(*modem, terminal, [&] { return !terminal.empty(); }));
        EXPECT_EQ(terminal, c.answer);
        EXPECT_FALSE(modem->modemLines().dcd);
    }

    // A host that never answers: NO ANSWER once S7 seconds have passed.
    {
        auto modem = makeModemLink();
        // With S7=5, nothing is shown at 4.9 s and NO ANSWER appears at 5.1 s. Each service(true)
        // call drives the modem once at the current manual time.
        type(*modem, "ATE0S7=5\r");
        drain(*modem);
        type(*modem, "ATDT" + silent.address() + "\r");
        clock_.advanceMicros(4900000);
        modem->service(true);
        EXPECT_EQ(drain(*modem), "");
        clock_.advanceMicros(200000);
        modem->service(true);
        EXPECT_EQ(drain(*modem), "\r\nNO ANSWER\r\n");
    }

    // A key pressed while dialing abandons the call.
    auto modem = makeModemLink();
    type(*modem, "ATE0\r");
    drain(*modem);
    type(*modem, "ATDT" + silent.address() + "\r");
    modem->service(true);
    // Any typed byte while dialling abandons the call with NO CARRIER.
    type(*modem, " ");
    EXPECT_EQ(drain(*modem), "\r\nNO CARRIER\r\n");
}

TEST_F(ModemCall, DialsNumbersFromThePhonebook) {
    std::string phonebook = ::testing::TempDir() + "modem_call_phonebook.txt";
    std::ofstream(phonebook) << "555-0100 " << server_.address() << "\n";
    setenv("TLYT_PHONEBOOK", phonebook.c_str(), 1);
    // "(555) 0100" matches the entry "555-0100" because only the digits are compared.
    dialHost("(555) 0100");
    EXPECT_TRUE(modem_->modemLines().dcd);
    std::remove(phonebook.c_str());
}

TEST_F(ModemCall, BecomesTelnetWhenTheHostNegotiates) {
    using namespace telnet;
    dialHost(server_.address());
    // The host asks for DO TERMINAL_TYPE and WILL ECHO, then sends "Welcome\r", NUL and IAC IAC.
    // The terminal gets 9 bytes: the NUL after CR is dropped and IAC IAC becomes a single 0xFF.
    server_.send(bytes({IAC, DO, TERMINAL_TYPE, IAC, WILL, ECHO}) + "Welcome\r" + bytes({0, IAC, IAC}));
    ASSERT_TRUE(pumpUntil([&] { return terminal_.size() == 9; }));
    EXPECT_EQ(terminal_, "Welcome\r\xff");
    // The modem's replies offer BINARY and SUPPRESS_GO_AHEAD both ways, agree to TERMINAL_TYPE and
    // accept ECHO, in this order.
    const std::string answers =
        bytes({IAC, WILL, BINARY, IAC, DO, BINARY, IAC, WILL, SUPPRESS_GO_AHEAD, IAC, DO,
               SUPPRESS_GO_AHEAD, IAC, WILL, TERMINAL_TYPE, IAC, DO, ECHO});
    ASSERT_TRUE(pumpUntil([&] { return server_.received().size() >= answers.size(); }));
    EXPECT_EQ(server_.received(), answers);
    server_.received().clear();
    // Not in binary mode: Enter goes out as CR NUL, 0xFF doubled.
    type(*modem_, "go\r\xff");
    ASSERT_TRUE(pumpUntil([&] { return server_.received().size() == 6; }));
    EXPECT_EQ(server_.received(), "go\r" + bytes({0, 0xff, 0xff}));
    escape();
    type(*modem_, "ATI1\r");
    ASSERT_TRUE(pumpUntilTerminalHas(", TELNET"));
}

TEST_F(ModemCall, NetSettingForcesRawOrTelnet) {
    using namespace telnet;
    {
        // +NET0 forces raw mode, so IAC sequences pass through untouched in both directions.
        type(*modem_, "AT+NET0\r");
        dialHost(server_.address());
        server_.send(bytes({IAC, DO, TERMINAL_TYPE}));
        ASSERT_TRUE(pumpUntil([&] { return terminal_.size() == 3; }));
        EXPECT_EQ(terminal_, bytes({IAC, DO, TERMINAL_TYPE}));
        type(*modem_, "\r\xff");
        ASSERT_TRUE(pumpUntil([&] { return server_.received().size() == 2; }));
        EXPECT_EQ(server_.received(), "\r\xff");
        server_.closeClient();
        ASSERT_TRUE(pumpUntilTerminalHas("NO CARRIER"));
    }
    test::LoopbackServer telnetHost;
    // +NET1 forces telnet: the modem sends its BINARY and SUPPRESS_GO_AHEAD offers as soon as it
    // connects, without waiting for the host.
    type(*modem_, "AT+NET1DT" + telnetHost.address() + "\r");
    ASSERT_TRUE(pumpUntilTerminalHas("CONNECT"));
    ASSERT_TRUE(telnetHost.accept());
    const std::string offers = bytes({IAC, WILL, BINARY, IAC, DO, BINARY, IAC, WILL,
                                      SUPPRESS_GO_AHEAD, IAC, DO, SUPPRESS_GO_AHEAD});
    ASSERT_TRUE(test::pump(*modem_, terminal_, [&] { return telnetHost.received().size() >= offers.size(); },
                           &telnetHost));
    EXPECT_EQ(telnetHost.received(), offers);
}

// Incoming calls, with the modem listening on a loopback port.
class ModemAnswer : public ModemCall {
protected:
    void SetUp() override {
        ModemCall::SetUp();
        // TLYT_MODEM_LISTEN is read when the modem is built, so it is set only around
        // makeModemLink, and the modem built by ModemCall is replaced by this one.
        port_ = test::closedPort();
        setenv("TLYT_MODEM_LISTEN", std::to_string(port_).c_str(), 1);
        modem_ = makeModemLink();
        unsetenv("TLYT_MODEM_LISTEN");
        modem_->setLineFormat({3, 0x03});
        modem_->setModemControl(true, true);
    }
    void TearDown() override {
        if (caller_ >= 0) close(caller_);
        ModemCall::TearDown();
    }
    // A call comes in and rings once.
    void call() {
        // call() leaves the terminal cleared after the first RING.
        caller_ = test::callLoopback(port_);
        ASSERT_GE(caller_, 0);
        ASSERT_TRUE(pumpUntilTerminalHas("\r\nRING\r\n")) << terminal_;
        terminal_.clear();
    }
    std::string fromCaller() {
        char buffer[256];
        // The receive is non-blocking, and an empty string means no data or an error.
        ssize_t n = recv(caller_, buffer, sizeof buffer, MSG_DONTWAIT);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string{};
    }

    uint16_t port_ = 0;
    int caller_ = -1;
};

TEST_F(ModemAnswer, RingsUntilAnsweredWithAta) {
    type(*modem_, "ATE0\r");
    call();
    // RI is high during the ring and low again 2.5 s later, and S1 counts one ring.
    EXPECT_TRUE(modem_->modemLines().ri);
    pause(2.5);
    EXPECT_FALSE(modem_->modemLines().ri);
    type(*modem_, "ATS1?\r");
    ASSERT_TRUE(pumpUntilTerminalHas("\r\nOK\r\n"));
    EXPECT_EQ(terminal_, "\r\n001\r\n\r\nOK\r\n");
    terminal_.clear();
    pause(4);
    // A further 4 s brings the next RING. ATA then connects and lowers RI.
    ASSERT_TRUE(pumpUntilTerminalHas("\r\nRING\r\n"));
    EXPECT_TRUE(modem_->modemLines().ri);
    type(*modem_, "ATA\r");
    ASSERT_TRUE(pumpUntilTerminalHas("CONNECT 38400\r\n"));
    EXPECT_TRUE(modem_->modemLines().dcd);
    EXPECT_FALSE(modem_->modemLines().ri);

    // Data both ways; a second caller meanwhile is turned away.
    terminal_.clear();
    test::send(caller_, "hello modem");
    ASSERT_TRUE(pumpUntilTerminalHas("hello modem"));
    type(*modem_, "hello caller");
    std::string heard;
    // Each round adds whatever has arrived, until the whole text has been heard.
    ASSERT_TRUE(pumpUntil([&] { return (heard += fromCaller()) == "hello caller"; }));
    int second = test::callLoopback(port_);
    ASSERT_GE(second, 0);
    char byte;
    // A second caller is accepted and then closed, so its receive returns 0.
    ASSERT_TRUE(pumpUntil([&] { return recv(second, &byte, 1, MSG_DONTWAIT) == 0; }));
    close(second);

    close(caller_);
    caller_ = -1;
    // When the caller hangs up, the call ends with NO CARRIER and DCD low.
    ASSERT_TRUE(pumpUntilTerminalHas("NO CARRIER"));
    EXPECT_FALSE(modem_->modemLines().dcd);
}

TEST_F(ModemAnswer, AnswersByItselfAfterS0Rings) {
    type(*modem_, "ATE0S0=2\r");
    // call() has cleared the first RING, so the RING seen here is the second. S0=2 then answers it
    // with CONNECT.
    call();
    pause(6);
    ASSERT_TRUE(pumpUntilTerminalHas("CONNECT 38400\r\n"));
    EXPECT_EQ(terminal_, "\r\nRING\r\n\r\nCONNECT 38400\r\n");
    EXPECT_TRUE(modem_->modemLines().dcd);
}

TEST_F(ModemAnswer, StopsRingingWhenTheCallerHangsUp) {
    type(*modem_, "ATE0\r");
    call();
    close(caller_);
    caller_ = -1;
    // After the caller leaves, RI drops, and once 6 s have passed the ring count S1 reads 0, so
    // ATA has nothing to answer.
    ASSERT_TRUE(pumpUntil([&] { return !modem_->modemLines().ri; }));
    pause(6);
    modem_->service(true);
    type(*modem_, "ATS1?A\r");
    ASSERT_TRUE(pumpUntilTerminalHas("NO CARRIER"));
    EXPECT_EQ(terminal_, "\r\n000\r\n\r\nNO CARRIER\r\n");
}

TEST(ModemListen, BadPlacesAreReportedAndTheModemStillWorks) {
    // Each listen place is refused: text that is not a number, a port out of range, an address
    // with five parts, and a host name. The modem still answers AT commands, and ATA gives NO
    // CARRIER.
    for (const char* where : {"abc", "70000", "10.1.2.3.4:23", "localhost:2323"}) {
        SCOPED_TRACE(where);
        setenv("TLYT_MODEM_LISTEN", where, 1);
        auto modem = makeModemLink();
        unsetenv("TLYT_MODEM_LISTEN");
        type(*modem, "ATA\r");
        EXPECT_EQ(drain(*modem), "ATA\r\r\nNO CARRIER\r\n");
    }
}

// 16 MiB from a host through the modem and the UART to the program, which
// sends every byte straight back, byte for byte.
TEST(ModemThroughUart, SixteenMebibytesRoundTrip) {
    // 16 << 20 is 16,777,216 bytes.
    constexpr size_t TOTAL = 16 << 20;
    pc::resetMachine();
    // The modem is installed behind a 16550A UART at 0x3F8 with IRQ 4, and the program side reads
    // and writes that port.
    pc::installUart(0x3F8, 4, pc::UartModel::U16550A, makeModemLink());
    test::UartPort port(0x3F8, 1);
    test::LoopbackServer server;
    std::string terminal;
    port.write("ATDT" + server.address() + "\r");
    ASSERT_TRUE(port.readUntilText(terminal, "CONNECT 115200\r\n")) << terminal;
    ASSERT_TRUE(server.accept());
    EXPECT_TRUE(port.carrier());

    const std::vector<uint8_t> data = test::pseudoRandomBytes(TOTAL);
    std::vector<uint8_t> echoed;
    std::atomic<bool> hostDone = false;
    // The host thread sends the data and collects the echo, while this thread passes bytes back
    // through the UART until TOTAL have gone or the host is done.
    std::thread host([&] {
        test::sendAndCollect(server.client(), data, echoed);
        hostDone = true;
    });
    size_t passed = test::echoThroughUart(port, TOTAL, hostDone);
    while (!hostDone) pc::idleWait(1000);
    host.join();
    EXPECT_EQ(passed, TOTAL);
    ASSERT_EQ(echoed.size(), TOTAL);
    EXPECT_TRUE(echoed == data);
    // Zero dropped bytes shows that no byte was lost in the UART link along the way.
    EXPECT_EQ(pc::uartAt(0x3F8)->link()->droppedBytes(), 0u);
    pc::resetMachine();
}

}  // namespace
}  // namespace host
