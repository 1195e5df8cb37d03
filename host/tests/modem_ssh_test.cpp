// ssh: addresses for the built-in modem: which dial strings name an ssh
// host and which are refused, the client's command line, and calls through
// a stand-in `ssh` on $PATH that notes how it was run (the real client
// against a real sshd is in modem_ssh_interop_test).
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "host/modem_dial.h"
#include "host/modem_link.h"
#include "host/ssh_call.h"
#include "host/tests/modem_test_support.h"
#include "pc/clock.h"

namespace host {
namespace {

using test::type;
using Kind = DialTarget::Kind;

// Reads the whole file in binary mode, so bytes are kept as written; a file that cannot be opened
// gives an empty string, which clientNotes then turns into no lines.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The phonebook mixes ssh entries with one the checker must refuse and one telnet host named ssh.
// The ssh entries include a dashed number, a trailing comment, an upper-case scheme and a
// bracketed IPv6 host. Dialled numbers match entries with their dashes and spaces ignored: "T 555
// 0023" finds 5550023.
TEST(ModemSshDial, SshAddressesAreReadWholeAndCheckedStrictly) {
    std::string phonebook = ::testing::TempDir() + "modem_ssh_phonebook.txt";
    std::ofstream(phonebook) << "555-0022  ssh:guest@bbs.example.org:2222  # an ssh board\n"
                                "5550023   SSH:Sysop@[::1]\n"
                                "5550024   ssh:-oProxyCommand=x@host\n"
                                "5550025   ssh:2323\n";
    // The defaults let a refused case give only its dial string and false; the other fields are
    // read only when ok is true.
    struct Case {
        std::string dial;
        bool ok;
        Kind kind = Kind::Ssh;
        std::string user = "";
        std::string host = "";
        uint16_t port = 0;
    };
    // Accepted cases show several rules. The port defaults to 22 and the scheme is matched in any
    // case. A leading T or P and trailing spaces are dropped. IPv6 brackets are stripped, and the
    // user is empty when there is no '@'. Refused cases include a user or host that starts with
    // '-' or '.', an empty part, a port that is 0, above 65535 or not all digits, an all-digit
    // host, and brackets around anything but an IPv6 address. Any space, control byte, shell or
    // quote sign, slash or non-ASCII byte is refused too, as are a 65-character user and a
    // 254-character host.
    const Case cases[] = {
        {"T ssh:guest@bbs.example.org", true, Kind::Ssh, "guest", "bbs.example.org", 22},
        {"Tssh:Guest_1.x-y@BBS.Example.org:2222  ", true, Kind::Ssh, "Guest_1.x-y", "BBS.Example.org", 2222},
        {"P SSH:bbs@127.0.0.1:65535", true, Kind::Ssh, "bbs", "127.0.0.1", 65535},
        {"ssh:bbs@[::1]:2200", true, Kind::Ssh, "bbs", "::1", 2200},
        {"ssh:host.example", true, Kind::Ssh, "", "host.example", 22},
        {"T555-0022", true, Kind::Ssh, "guest", "bbs.example.org", 2222},
        {"T 555 0023", true, Kind::Ssh, "Sysop", "::1", 22},
        // The telnet host named ssh, as before.
        {"Tssh:2323", true, Kind::Network, "", "ssh", 2323},
        {"T5550025", true, Kind::Network, "", "ssh", 2323},
        // Refused: nothing that a shell or ssh's option reader could take.
        {"T5550024", false},
        {"Tssh:", false},
        {"Tssh:@host", false},
        {"Tssh:user@", false},
        {"Tssh:-oProxyCommand=touch%20x@host", false},
        {"Tssh:-l@host", false},
        {"Tssh:.hidden@host", false},
        {"Tssh:user@-oProxyCommand=x", false},
        {"Tssh:user@-host", false},
        {"Tssh:user@host:-22", false},
        {"Tssh:user@host:22x", false},
        {"Tssh:user@host:0", false},
        {"Tssh:user@host:65536", false},
        {"Tssh:user@host:22:33", false},
        {"Tssh:user@host:", false},
        {"Tssh:user@1234", false},
        {"Tssh:user@[::1", false},
        {"Tssh:user@[host]", false},
        {"Tssh:[831]", false},
        {"Tssh:user@[beef]:22", false},
        {"Tssh:a@b@c", false},
        {"Tssh:us er@host", false},
        {"Tssh: user@host", false},
        {"Tssh:user@host extra", false},
        {"Tssh:user\t@host", false},
        {"Tssh:user@host\x01", false},
        {"Tssh:user@host\x1b[2J", false},
        {"Tssh:user@host\r", false},
        {"Tssh:user@host;reboot", false},
        {"Tssh:user@host&", false},
        {"Tssh:user@host|cat", false},
        {"Tssh:user@host>file", false},
        {"Tssh:user@$(reboot)", false},
        {"Tssh:$USER@host", false},
        {"Tssh:user@ho`id`st", false},
        {"Tssh:user@'host'", false},
        {"Tssh:user@\"host\"", false},
        {"Tssh:user@host\\", false},
        {"Tssh:user@~host", false},
        {"Tssh:user@*", false},
        {"Tssh:user@host,", false},
        {"Tssh:user@host/x", false},
        {"Tssh:us\xc3\xa9r@host", false},
        {"Tssh:" + std::string(65, 'u') + "@host", false},
        {"Tssh:user@" + std::string(254, 'h'), false},
    };
    // Each dial resolves against the phonebook file. A refused dial skips the field checks, so
    // whatever a failed resolve leaves in target is not tested here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dial);
        DialTarget target;
        ASSERT_EQ(resolveDialString(c.dial, phonebook, target), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(target.kind, c.kind);
        EXPECT_EQ(target.user, c.user);
        EXPECT_EQ(target.host, c.host);
        EXPECT_EQ(target.port, c.port);
    }
    std::remove(phonebook.c_str());
}

// The vector fixes the order: the fixed options come first, then -F and ConnectTimeout only when
// set in SshOptions, then -p. The -l pair follows only for a non-empty user, and the host comes
// last, after "--", so ssh stops reading options before it.
TEST(ModemSshDial, TheClientsCommandLineKeepsEveryWordInItsPlace) {
    DialTarget target;
    ASSERT_TRUE(parseSshAddress("ssh:Guest@bbs.example.org:2222", target));
    EXPECT_EQ(sshArguments(target, {}),
              (std::vector<std::string>{"ssh", "-t", "-e", "none", "-a", "-x", "-o", "ClearAllForwardings=yes", "-o",
                                        "ControlPath=none", "-p", "2222", "-l", "Guest", "--", "bbs.example.org"}));
    // Parsing into the same target replaces it. This address has no user, so no -l pair appears,
    // and the host after "--" has lost its brackets.
    ASSERT_TRUE(parseSshAddress("ssh:[::1]", target));
    SshOptions options;
    // A path with spaces must stay a single element of the vector, not be split into words.
    options.configFile = "/tmp/my ssh config";
    options.connectTimeout = 50;
    EXPECT_EQ(sshArguments(target, options),
              (std::vector<std::string>{"ssh", "-t", "-e", "none", "-a", "-x", "-o", "ClearAllForwardings=yes", "-o",
                                        "ControlPath=none", "-F", "/tmp/my ssh config", "-o", "ConnectTimeout=50",
                                        "-p", "22", "--", "::1"}));

    // A target made some other way is checked again: none of these runs.
    struct Bad {
        Kind kind;
        std::string user, host;
    };
    // These targets skip parseSshAddress, so sshArguments must check them itself. They carry a
    // non-ssh kind, a leading '-' in the user or host, an empty host, a space or shell sign, an
    // '@' in the user, a trailing newline, and a host still in brackets.
    const Bad bad[] = {
        {Kind::Network, "user", "host"},
        {Kind::Ssh, "-oProxyCommand=x", "host"},
        {Kind::Ssh, "user", "-oProxyCommand=x"},
        {Kind::Ssh, "user", ""},
        {Kind::Ssh, "user", "host;reboot"},
        {Kind::Ssh, "us er", "host"},
        {Kind::Ssh, "user@x", "host"},
        {Kind::Ssh, "user", "host\n"},
        {Kind::Ssh, "user", "[::1]"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.user + "@" + b.host);
        DialTarget made;
        made.kind = b.kind;
        made.user = b.user;
        made.host = b.host;
        made.port = 22;
        // Each is refused with an empty vector, and SshCall::start must then return nullptr, so no
        // client is started.
        EXPECT_TRUE(sshArguments(made, {}).empty());
        std::string error;
        EXPECT_EQ(SshCall::start(sshArguments(made, {}), error), nullptr);
    }
}

// Calls through a stand-in client: a script named ssh, first on $PATH, that
// notes its process id, its arguments and TERM in a file of its own, then
// does what the test asks.
class ModemSshCall : public ::testing::Test {
protected:
    // The temp directory goes first on PATH, so the script named ssh in it is found before any
    // installed client. TERM, LANG and LC_ALL are saved so that TearDown can put back exactly what
    // was there, and the manual clock is installed before any modem is built.
    void SetUp() override {
        // mkdtemp fills in the six X's in place, so the template must be a writable array; it is
        // copied into dir_ only after it succeeds.
        char dir[] = "/tmp/tlyt-modem-ssh-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        setenv("PATH", (dir_ + ":" + oldPath_).c_str(), 1);
        for (const char* name : {"TERM", "LANG", "LC_ALL"}) {
            const char* value = std::getenv(name);
            // nullopt records that a variable was unset, so TearDown unsets it rather than setting
            // it to an empty string.
            savedVariables_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        pc::setClock(&clock_);
    }
    void TearDown() override {
        // The modem is destroyed while the manual clock is still installed. Then PATH,
        // TLYT_SSH_CONFIG and the saved variables are restored, and the directory is removed.
        modem_.reset();
        pc::setClock(nullptr);
        setenv("PATH", oldPath_.c_str(), 1);
        unsetenv("TLYT_SSH_CONFIG");
        for (const auto& [name, value] : savedVariables_) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
        std::system(("rm -rf '" + dir_ + "'").c_str());
    }

    // The stand-in client: it notes how it was run, then runs `then`.
    void client(const std::string& then) {
        // The script writes its pid, its environment line and one argument per line to ran.tmp,
        // then renames that file to ran. The rename means clientRan and clientNotes never see a
        // half-written file. "${LANG-none}" prints none only when the variable is unset, which
        // tells unset apart from empty. After that, `then` runs as the rest of the script.
        const std::string script = dir_ + "/ssh";
        std::ofstream(script) << "#!/bin/sh\n"
                              << "{ echo $$; echo \"TERM=$TERM LANG=${LANG-none} LC_ALL=${LC_ALL-none}\"; "
                              << "printf '%s\\n' \"$@\"; } > " << dir_
                              << "/ran.tmp\n"
                              << "mv " << dir_ << "/ran.tmp " << dir_ << "/ran\n"
                              << then << "\n";
        // Without the execute bit the script is never run from PATH.
        chmod(script.c_str(), 0700);
    }
    bool clientRan() const { return access((dir_ + "/ran").c_str(), F_OK) == 0; }
    // What the client noted: its process id, TERM, then one argument a line.
    std::vector<std::string> clientNotes() const {
        std::vector<std::string> lines;
        std::istringstream in(readFile(dir_ + "/ran"));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    pid_t clientPid() const {
        std::vector<std::string> notes = clientNotes();
        // When the script has not noted anything, this is -1, and processGone reports -1 as not
        // gone, so a missing client fails the test.
        return notes.empty() ? -1 : std::stoi(notes.front());
    }

    void startModem() {
        // The line format gives the 38400 seen in CONNECT, and both control lines are raised, DTR
        // first, then RTS.
        modem_ = makeModemLink();
        modem_->setLineFormat({3, 0x03});  // 38400 bps
        modem_->setModemControl(true, true);
    }
    // Echo off, and the terminal cleared.
    void echoOff() {
        // With echo off, later dial commands are not echoed, so the terminal shows only the
        // modem's replies and what the client writes.
        type(*modem_, "ATE0\r");
        ASSERT_TRUE(pumpUntilTerminalHas("\r\nOK\r\n")) << terminal_;
        terminal_.clear();
    }
    bool pumpUntil(const std::function<bool()>& done) { return test::pump(*modem_, terminal_, done); }
    bool pumpUntilTerminalHas(const std::string& text) {
        return pumpUntil([&] { return terminal_.find(text) != std::string::npos; });
    }
    void escape() {
        // The 1.1 seconds of manual-clock silence before and after the pluses is over the
        // one-second default guard time.
        clock_.advanceMicros(1100000);
        type(*modem_, "+++");
        clock_.advanceMicros(1100000);
        ASSERT_TRUE(pumpUntilTerminalHas("\r\nOK\r\n")) << terminal_;
    }

    pc::ManualClock clock_;
    std::string dir_;
    std::string oldPath_;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedVariables_;
    std::unique_ptr<pc::SerialLink> modem_;
    std::string terminal_;
};

// Gone and reaped: a zombie would still take a signal.
bool processGone(pid_t pid) { return pid > 0 && kill(pid, 0) == -1 && errno == ESRCH; }

TEST_F(ModemSshCall, RunsTheClientOnAPtyAndPassesEveryByteRaw) {
    // Raw mode with echo off on its pty lets cat return every byte unchanged; the banner tells the
    // test that the client is running.
    client("stty raw -echo; printf 'stand-in up\\r\\n'; exec cat");
    setenv("TLYT_SSH_CONFIG", (dir_ + "/config").c_str(), 1);
    // The user's terminal type and locale stay at home.
    setenv("TERM", "xterm-256color", 1);
    // Whatever the user's own values, the client must see TERM=ansi with LANG and LC_ALL unset.
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    startModem();
    // S7=20 must reach the client as ConnectTimeout=20, and with echo on the whole command is
    // echoed back before CONNECT.
    type(*modem_, "ATS7=20DT ssh:Guest_1@localhost:2222\r");
    ASSERT_TRUE(pumpUntilTerminalHas("stand-in up\r\n")) << terminal_;
    EXPECT_EQ(terminal_, "ATS7=20DT ssh:Guest_1@localhost:2222\r\r\nCONNECT 38400\r\nstand-in up\r\n");
    EXPECT_TRUE(modem_->modemLines().dcd);
    std::vector<std::string> notes = clientNotes();
    // notes[0] is the pid and notes[1] the environment line; the arguments follow. "$@" leaves out
    // argv[0], so "ssh" is not among them.
    ASSERT_GE(notes.size(), 2u);
    EXPECT_EQ(notes[1], "TERM=ansi LANG=none LC_ALL=none");
    EXPECT_EQ(std::vector<std::string>(notes.begin() + 2, notes.end()),
              (std::vector<std::string>{"-t", "-e", "none", "-a", "-x", "-o", "ClearAllForwardings=yes", "-o",
                                        "ControlPath=none", "-F", dir_ + "/config", "-o", "ConnectTimeout=20", "-p",
                                        "2222", "-l", "Guest_1", "--", "localhost"}));

    // Every byte value both ways, unchanged: no telnet on an ssh call.
    terminal_.clear();
    std::string all;
    // All 256 byte values, NUL and 0xFF included, go out through the modem, and cat sends them
    // back unchanged.
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    type(*modem_, all);
    ASSERT_TRUE(pumpUntil([&] { return terminal_.size() >= all.size(); })) << terminal_.size();
    EXPECT_TRUE(terminal_ == all);

    escape();
    terminal_.clear();
    type(*modem_, "ATI1\r");
    ASSERT_TRUE(pumpUntilTerminalHas("\r\nOK\r\n"));
    // While the call is held in command mode, ATI1 names the user, host and port, followed by SSH.
    EXPECT_EQ(terminal_, "ATI1\r\r\nCONNECTED TO Guest_1@localhost:2222, SSH\r\n\r\nOK\r\n");
    terminal_.clear();
    type(*modem_, "ATH\r");
    ASSERT_TRUE(pumpUntilTerminalHas("\r\nOK\r\n"));
    EXPECT_FALSE(modem_->modemLines().dcd);
    // processGone needs the client reaped as well as ended, because kill(pid, 0) still succeeds on
    // a zombie.
    EXPECT_TRUE(processGone(clientPid())) << "the client is ended and reaped at the hang-up";
}

TEST_F(ModemSshCall, TheClientsExitIsNoCarrierAfterItsLastWords) {
    // The client's last line must reach the terminal before NO CARRIER. A later ATO has no call to
    // return to and answers NO CARRIER again.
    client("echo 'bbs@host: Permission denied (publickey).'; exit 255");
    startModem();
    echoOff();
    type(*modem_, "ATDTssh:bbs@host.example\r");
    ASSERT_TRUE(pumpUntilTerminalHas("NO CARRIER")) << terminal_;
    EXPECT_EQ(terminal_, "\r\nCONNECT 38400\r\nbbs@host: Permission denied (publickey).\r\n\r\nNO CARRIER\r\n");
    EXPECT_FALSE(modem_->modemLines().dcd);
    EXPECT_TRUE(processGone(clientPid()));
    type(*modem_, "ATO\r");
    ASSERT_TRUE(pumpUntilTerminalHas("NO CARRIER\r\n\r\nNO CARRIER"));
}

TEST_F(ModemSshCall, DtrDropEndsAClientThatIgnoresHangUpAndTerminate) {
    // The script ignores HUP and TERM, so ending it takes a stronger signal after a grace time.
    client("trap '' HUP TERM; stty raw -echo; echo ready; while :; do sleep 1; done");
    startModem();
    echoOff();
    type(*modem_, "ATDTssh:bbs@host.example\r");
    ASSERT_TRUE(pumpUntilTerminalHas("ready")) << terminal_;
    const pid_t pid = clientPid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(kill(pid, 0), 0);
    terminal_.clear();
    // processGone is checked right after this DTR drop, so setModemControl has to return only once
    // the client is killed and reaped.
    modem_->setModemControl(false, true);
    EXPECT_TRUE(processGone(pid)) << "killed after the grace time, and reaped";
    ASSERT_TRUE(pumpUntilTerminalHas("\r\nNO CARRIER\r\n"));
    EXPECT_FALSE(modem_->modemLines().dcd);
}

TEST_F(ModemSshCall, RefusedDialStringsRunNothing) {
    client("echo should never run");
    const std::string phonebook = dir_ + "/phonebook";
    // Phonebook entries pass through the same check as typed addresses, so both of these numbers
    // must be refused.
    std::ofstream(phonebook) << "5550024 ssh:-oProxyCommand=x@host\n5550025 ssh:user@host;reboot\n";
    setenv("TLYT_PHONEBOOK", phonebook.c_str(), 1);
    startModem();
    echoOff();
    const std::string refused[] = {
        "ssh:-oProxyCommand=touch${IFS}x@host",
        "ssh:user@-oProxyCommand=x",
        "ssh:user@host:-1",
        "ssh:user@host;touch x",
        "ssh:user@$(touch x)",
        "ssh:user@host`touch x`",
        "ssh:user@host|touch x",
        "ssh:user@host&&touch x",
        "ssh:user name@host",
        "5550024",
        "555-0025",
    };
    for (const std::string& dial : refused) {
        SCOPED_TRACE(dial);
        terminal_.clear();
        type(*modem_, "ATDT" + dial + "\r");
        // It waits for the first CR LF and then for 15 bytes, which is the length of "\r\nNO
        // DIALTONE\r\n" (2 + 11 + 2). Any longer reply would then show in the comparison.
        ASSERT_TRUE(pumpUntilTerminalHas("\r\n")) << terminal_;
        ASSERT_TRUE(pumpUntil([&] { return terminal_.size() >= 15; }));
        EXPECT_EQ(terminal_, "\r\nNO DIALTONE\r\n");
        EXPECT_FALSE(modem_->modemLines().dcd);
    }
    // If the script did run, the failure message shows its notes, which record what got through.
    EXPECT_FALSE(clientRan()) << readFile(dir_ + "/ran");
    unsetenv("TLYT_PHONEBOOK");
}

TEST_F(ModemSshCall, NoClientOnThePathIsNoCarrierAndSaysSo) {
    // PATH now holds only the temp directory, and no script has been written there, so ssh cannot
    // be found.
    setenv("PATH", dir_.c_str(), 1);
    startModem();
    echoOff();
    type(*modem_, "ATDTssh:bbs@host.example\r");
    ASSERT_TRUE(pumpUntilTerminalHas("NO CARRIER")) << terminal_;
    // The modem names the missing client on the terminal before NO CARRIER, and carrier stays low.
    EXPECT_EQ(terminal_, "\r\nssh not found (install the OpenSSH client)\r\n\r\nNO CARRIER\r\n");
    EXPECT_FALSE(modem_->modemLines().dcd);
}

}  // namespace
}  // namespace host
