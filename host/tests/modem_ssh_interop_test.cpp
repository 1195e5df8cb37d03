// The built-in modem's ssh: calls against the real OpenSSH client and a real
// sshd on a loopback port (testsupport/ssh_server.h), dialed through the UART
// the way the program dials: the host-key question and the key's passphrase
// answered on the call, a shell, every byte value through the session, the
// hang-up ending the client; a refused login, a refused host key and a host
// that cannot be found each end in NO CARRIER after ssh's own words.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "host/modem_link.h"
#include "host/pty_process.h"
#include "host/tests/modem_test_support.h"
#include "pc/machine.h"
#include "testsupport/ssh_server.h"

namespace host {
namespace {

constexpr uint16_t COM1 = 0x3F8;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ModemSshInterop : public ::testing::Test {
protected:
    void SetUp() override {
        // Not skipped: without sshd this test cannot show anything, and says so.
        ASSERT_TRUE(server_.ok()) << server_.error();
        ASSERT_FALSE(findOnPath("ssh").empty()) << "ssh is missing: install openssh-client";
        setenv("TLYT_SSH_CONFIG", server_.clientConfig().c_str(), 1);
        pc::resetMachine();
        pc::installUart(COM1, 4, pc::UartModel::U16550A, makeModemLink());
    }
    void TearDown() override {
        pc::resetMachine();  // hangs up before the server ends
        unsetenv("TLYT_SSH_CONFIG");
    }

    // The test's own children that are ssh clients (a zombie among them too).
    static std::vector<std::string> sshChildren() {
        std::vector<std::string> clients;
        for (const std::string& child : testsupport::childProcesses(getpid()))
            if (child.size() >= 4 && child.compare(child.size() - 4, 4, " ssh") == 0) clients.push_back(child);
        return clients;
    }
    bool waitFor(test::UartPort& port, const std::string& text) {
        return port.readUntilText(terminal_, text);
    }
    // Dials `address` at 9600 bps: CONNECT comes as soon as the client runs.
    void dial(test::UartPort& port, const std::string& address) {
        port.write("ATDT " + address + "\r");
        ASSERT_TRUE(waitFor(port, "\r\nCONNECT 9600\r\n")) << terminal_;
        EXPECT_TRUE(port.carrier());
    }
    // Answers the host-key question and the passphrase, up to the shell.
    void logIn(test::UartPort& port) {
        ASSERT_TRUE(waitFor(port, "(yes/no/[fingerprint])? ")) << terminal_ << server_.log();
        EXPECT_NE(terminal_.find("The authenticity of host '[127.0.0.1]:"), std::string::npos) << terminal_;
        port.write("yes\r");
        ASSERT_TRUE(waitFor(port, "Enter passphrase for key '")) << terminal_ << server_.log();
        port.write(std::string(testsupport::SshServer::PASSPHRASE) + "\r");
        // Typing ahead is no use: ssh drops it when the passphrase is read.
        // The shell is up once its prompt is there.
        terminal_.clear();
        ASSERT_TRUE(port.readUntil(terminal_, [&] {
            return terminal_.find("# ") != std::string::npos || terminal_.find("$ ") != std::string::npos;
        })) << terminal_ << server_.log();
        port.write("echo LOGGED-$((6*7)) TERM=$TERM\r");
        ASSERT_TRUE(waitFor(port, "LOGGED-42 TERM=ansi")) << terminal_ << server_.log();
    }

    testsupport::SshServer server_;
    std::string terminal_;
};

TEST_F(ModemSshInterop, LogsInPassesEveryByteAndHangsUp) {
    test::UartPort port(COM1, 12);
    port.write("ATS12=10\r");  // a guard time of 0.2 s keeps the escape short
    ASSERT_TRUE(waitFor(port, "OK\r\n"));
    ASSERT_NO_FATAL_FAILURE(dial(port, server_.address()));
    ASSERT_NO_FATAL_FAILURE(logIn(port));
    EXPECT_NE(readFile(server_.knownHosts()).find("[127.0.0.1]:"), std::string::npos)
        << "the host key was taken on the terminal's yes";

    // The remote terminal raw, then an echo: every byte value, the telnet
    // IAC and ssh's escape sequence (~. after Enter) among them, comes back.
    port.write("stty raw -echo; printf 'RAW-%s\\r\\n' READY; exec cat\r");
    ASSERT_TRUE(waitFor(port, "RAW-READY\r\n")) << terminal_;
    terminal_.clear();
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    const std::string sent = all + "\r~.\r~?\xff\xff\r\n~." + all;
    port.write(sent);
    ASSERT_TRUE(port.readUntil(terminal_, [&] { return terminal_.size() >= sent.size(); }))
        << terminal_.size() << " of " << sent.size() << " bytes came back";
    EXPECT_TRUE(terminal_ == sent);
    EXPECT_TRUE(port.carrier());
    ASSERT_EQ(sshChildren().size(), 1u);

    usleep(300000);
    port.write("+++");
    ASSERT_TRUE(waitFor(port, "\r\nOK\r\n")) << terminal_;
    port.write("ATI1\r");
    ASSERT_TRUE(waitFor(port, "CONNECTED TO " + server_.address().substr(4) + ", SSH\r\n")) << terminal_;
    port.write("ATH\r");
    ASSERT_TRUE(port.readUntil(terminal_, [&] { return !port.carrier(); }));
    EXPECT_EQ(sshChildren(), std::vector<std::string>{}) << "the client is ended and reaped";
    port.write("ATO\r");
    EXPECT_TRUE(waitFor(port, "NO CARRIER")) << terminal_;
}

TEST_F(ModemSshInterop, ARefusedLoginIsNoCarrierAfterSshsReason) {
    server_.trustHostKey();
    test::UartPort port(COM1, 12);
    ASSERT_NO_FATAL_FAILURE(dial(port, server_.address("nosuchuser")));
    ASSERT_TRUE(waitFor(port, "\r\nNO CARRIER\r\n")) << terminal_ << server_.log();
    EXPECT_NE(terminal_.find("nosuchuser@127.0.0.1: Permission denied (publickey)."), std::string::npos)
        << terminal_;
    EXPECT_LT(terminal_.find("Permission denied"), terminal_.find("NO CARRIER"));
    EXPECT_FALSE(port.carrier());
    EXPECT_TRUE(sshChildren().empty());
}

TEST_F(ModemSshInterop, ARefusedHostKeyIsNoCarrierAfterSshsReason) {
    test::UartPort port(COM1, 12);
    ASSERT_NO_FATAL_FAILURE(dial(port, server_.address()));
    ASSERT_TRUE(waitFor(port, "(yes/no/[fingerprint])? ")) << terminal_;
    port.write("no\r");
    ASSERT_TRUE(waitFor(port, "\r\nNO CARRIER\r\n")) << terminal_;
    EXPECT_NE(terminal_.find("Host key verification failed."), std::string::npos) << terminal_;
    EXPECT_FALSE(port.carrier());
    EXPECT_TRUE(sshChildren().empty());
}

TEST_F(ModemSshInterop, AnUnknownHostIsNoCarrierAfterSshsReason) {
    test::UartPort port(COM1, 12);
    ASSERT_NO_FATAL_FAILURE(dial(port, "ssh:bbs@no-such-board.invalid"));
    ASSERT_TRUE(waitFor(port, "\r\nNO CARRIER\r\n")) << terminal_;
    EXPECT_NE(terminal_.find("ssh: Could not resolve hostname no-such-board.invalid"), std::string::npos)
        << terminal_;
    EXPECT_FALSE(port.carrier());
}

}  // namespace
}  // namespace host
