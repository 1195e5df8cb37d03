// The built-in modem against a real telnet server (telnetd from inetutils,
// run by socat on a loopback port), dialed through the UART the way the
// program dials: its banner, a hang-up, and all 256 byte values echoed back
// through binary mode.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "host/modem_link.h"
#include "host/tests/modem_test_support.h"
#include "pc/machine.h"

extern char** environ;

namespace host {
namespace {

constexpr const char* TELNETD = "/usr/sbin/telnetd";
constexpr const char* BANNER = "Tallyterm interop host";
constexpr uint16_t COM1 = 0x3F8;

// A telnet server on 127.0.0.1 whose "login" is an echo: the terminal is
// put in raw mode, a banner printed, then everything comes straight back.
class TelnetServer {
public:
    TelnetServer() {
        char dirTemplate[] = "/tmp/tlyt-telnetd-XXXXXX";
        if (!mkdtemp(dirTemplate)) return;
        dir_ = dirTemplate;
        script_ = dir_ + "/echo-host";
        std::ofstream(script_) << "#!/bin/sh\nstty raw -echo\nprintf '" << BANNER
                               << "\\r\\n'\nexec cat\n";
        chmod(script_.c_str(), 0700);
        port_ = test::closedPort();
        std::string listen = "TCP-LISTEN:" + std::to_string(port_) + ",bind=127.0.0.1,reuseaddr,fork";
        std::string exec = std::string("EXEC:") + TELNETD + " -h -E " + script_ + ",nofork";
        const char* argv[] = {"socat", listen.c_str(), exec.c_str(), nullptr};
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);  // its own group, ended as a whole
        if (posix_spawnp(&pid_, "socat", nullptr, &attributes, const_cast<char**>(argv), environ) != 0) {
            pid_ = -1;
        }
        posix_spawnattr_destroy(&attributes);
    }
    ~TelnetServer() {
        if (pid_ > 0) {
            kill(-pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (!script_.empty()) std::remove(script_.c_str());
        if (!dir_.empty()) rmdir(dir_.c_str());
    }
    // True once socat listens (it is probed by connecting to it).
    bool ready() {
        for (int attempt = 0; pid_ > 0 && attempt < 100; ++attempt) {
            int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(port_);
            bool up = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
            close(probe);
            if (up) return true;
            usleep(50000);
        }
        return false;
    }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    std::string dir_;
    std::string script_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
};

class ModemInterop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(access(TELNETD, X_OK), 0) << TELNETD << " is missing: install inetutils-telnetd";
        ASSERT_TRUE(server_.ready()) << "socat did not start";
        pc::resetMachine();
        pc::installUart(COM1, 4, pc::UartModel::U16550A, makeModemLink());
    }
    void TearDown() override { pc::resetMachine(); }  // hangs up before the server ends

    // Dials the server at 9600 bps and waits for its banner.
    void dial(test::UartPort& port) {
        port.write("ATDT" + server_.address() + "\r");
        ASSERT_TRUE(port.readUntilText(terminal_, BANNER)) << terminal_;
        EXPECT_NE(terminal_.find("\r\nCONNECT 9600\r\n"), std::string::npos) << terminal_;
        EXPECT_TRUE(port.carrier());
        ASSERT_TRUE(port.readUntilText(terminal_, std::string(BANNER) + "\r\n"));
        terminal_.clear();
    }

    TelnetServer server_;
    std::string terminal_;
};

TEST_F(ModemInterop, DialsTheTelnetServerAndHangsUp) {
    test::UartPort port(COM1, 12);
    port.write("ATS12=10\r");  // a guard time of 0.2 s keeps the escape short
    ASSERT_TRUE(port.readUntilText(terminal_, "OK\r\n"));
    terminal_.clear();
    dial(port);
    usleep(300000);
    port.write("+++");
    ASSERT_TRUE(port.readUntilText(terminal_, "\r\nOK\r\n")) << terminal_;
    port.write("ATI1\r");
    ASSERT_TRUE(port.readUntilText(terminal_, ", TELNET\r\n")) << terminal_;
    port.write("ATH0\r");
    ASSERT_TRUE(port.readUntil(terminal_, [&] { return !port.carrier(); }));
    port.write("ATO\r");
    EXPECT_TRUE(port.readUntilText(terminal_, "NO CARRIER")) << terminal_;
}

TEST_F(ModemInterop, AllByteValuesComeBackThroughBinaryMode) {
    test::UartPort port(COM1, 12);
    dial(port);
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    const std::string sent = all + "\r" + std::string(1, '\0') + "\r\n\xff\xff" + all;
    port.write(sent);
    ASSERT_TRUE(port.readUntil(terminal_, [&] { return terminal_.size() >= sent.size(); }))
        << terminal_.size() << " of " << sent.size() << " bytes came back";
    EXPECT_TRUE(terminal_ == sent);
}

}  // namespace
}  // namespace host
