// ssh: calls end to end: the program dials a dialing-directory entry that
// names an ssh host, a real sshd on a loopback port (testsupport/ssh_server.h);
// the host-key question and the key's passphrase are answered in the
// terminal window, the shell runs sz and the program's ZModem download
// starts by itself and takes the file byte for byte; Alt-H ends the client.
// A refused login and a host that cannot be found end in NO CARRIER with
// ssh's own words on the screen.
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "e2e_support.h"
#include "testsupport/ssh_server.h"

namespace e2e {
namespace {

using std::chrono::seconds;

class SshE2e : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        if (IsSkipped()) return;
        // Not skipped: without sshd this test cannot show anything, and says so.
        ASSERT_TRUE(server_.ok()) << server_.error();
        ASSERT_FALSE(run("command -v ssh").empty()) << "ssh is missing: install openssh-client";
        withManual();
        setup_ += "export TLYT_SSH_CONFIG='" + server_.clientConfig() + "'\n";
    }

    void withEntry(const std::string& name, const std::string& number) {
        writeFile(path("TLYT.TXT"), "38400\r\n1\r\nATDT\r\n\r\n" + directoryEntry(name, number) + "\r\n");
    }
    // Starts the program and dials the directory's first entry.
    void startAndDialFirstEntry() {
        start();
        ASSERT_TRUE(waitForStatus("COM1:38400")) << screen();
        keys("M-d");
        ASSERT_TRUE(waitForScreen("(add new modem service to Dialing Directory)")) << screen();
        keys("Enter");
    }
    // The program's ssh clients (its children named ssh), zombies included.
    std::vector<std::string> sshClients() const {
        std::vector<std::string> clients;
        for (const std::string& child : testsupport::childProcesses(pid_))
            if (child.size() >= 4 && child.compare(child.size() - 4, 4, " ssh") == 0) clients.push_back(child);
        return clients;
    }
    // The file in the directory, under its name in either case.
    static std::string fileIn(const std::string& directory, const std::string& lower, const std::string& upper) {
        const std::string a = readFile(directory + "/" + lower);
        return a.empty() ? readFile(directory + "/" + upper) : a;
    }

    testsupport::SshServer server_;
};

TEST_F(SshE2e, ADirectoryEntryDialsTheShellWhoseSzSendsAFile) {
    // Half a MiB of every byte value, ZModem's own control bytes among them.
    std::mt19937 generator(22);
    std::string data(512 * 1024, '\0');
    for (char& c : data) c = static_cast<char>(generator());
    data += std::string("\x18\x18\x11\x13\x91\x93\xff\r\n~.\r~.", 14);
    const std::string hostDir = path("host");
    ASSERT_EQ(mkdir(hostDir.c_str(), 0755), 0);
    writeFile(hostDir + "/data.bin", data);
    withEntry("Shell board", server_.address());

    ASSERT_NO_FATAL_FAILURE(startAndDialFirstEntry());
    ASSERT_TRUE(waitForScreen("Dialing Shell board")) << screen();
    ASSERT_TRUE(waitForScreen("CONNECT 38400")) << screen();
    ASSERT_TRUE(waitForScreen("(yes/no/[fingerprint])?")) << screen() << server_.log();
    EXPECT_TRUE(waitForScreen("The authenticity of host '[127.0.0.1]:")) << screen();
    type("yes");
    keys("Enter");
    ASSERT_TRUE(waitForScreen("Enter passphrase for key")) << screen() << server_.log();
    type(testsupport::SshServer::PASSPHRASE);
    keys("Enter");
    // Typing ahead is no use (ssh drops it once the passphrase is read): the
    // shell's prompt comes first, on the line after the question.
    ASSERT_TRUE(waitFor([&] {
        const std::string s = screen();
        const size_t asked = s.find("Enter passphrase for key");
        const size_t next = asked == std::string::npos ? asked : s.find('\n', asked);
        if (next == std::string::npos) return false;
        const size_t end = s.find('\n', next + 1);
        return s.find_first_not_of(' ', next + 1) < end;
    })) << screen() << server_.log();
    EXPECT_EQ(screen().find(testsupport::SshServer::PASSPHRASE), std::string::npos) << "the passphrase is not echoed";

    type("echo SHELL-$((6*7)) TERM=$TERM");
    keys("Enter");
    ASSERT_TRUE(waitForScreen("SHELL-42 TERM=ansi")) << screen();
    ASSERT_EQ(sshClients().size(), 1u);

    type("cd " + hostDir + " && sz data.bin");
    keys("Enter");
    ASSERT_TRUE(waitForScreen("receive file:")) << screen();
    ASSERT_TRUE(waitFor([&] { return fileIn(dir_, "data.bin", "DATA.BIN").size() >= data.size(); }, seconds(60)))
        << screen();
    EXPECT_TRUE(fileIn(dir_, "data.bin", "DATA.BIN") == data) << "the received file differs";
    // sz on a pty flushes the pty as it ends, and its closing "OO" is often
    // lost with it: the receiver then ends the batch after its three waits
    // of 20 seconds for it.
    EXPECT_TRUE(waitFor([&] { return screen().find("receive file:") == std::string::npos; }, seconds(90)))
        << screen();

    keys("M-h");
    ASSERT_TRUE(waitForScreen("Disconnecting...")) << screen();
    ASSERT_TRUE(waitForScreen("NO CARRIER")) << screen();
    waitFor([&] { return sshClients().empty(); });
    EXPECT_EQ(sshClients(), std::vector<std::string>{}) << "the client is ended and reaped";
    keys("M-x");
    expectEndedAndRestored("0");
}

TEST_F(SshE2e, ARefusedLoginIsNoCarrierWithSshsReasonOnTheScreen) {
    server_.trustHostKey();
    withEntry("Wrong user", server_.address("nosuchuser"));
    ASSERT_NO_FATAL_FAILURE(startAndDialFirstEntry());
    ASSERT_TRUE(waitForScreen("NO CARRIER")) << screen() << server_.log();
    const std::string s = screen();
    EXPECT_NE(s.find("nosuchuser@127.0.0.1: Permission denied (publickey)."), std::string::npos) << s;
    EXPECT_LT(s.find("Permission denied"), s.find("NO CARRIER")) << s;
    waitFor([&] { return sshClients().empty(); });
    EXPECT_EQ(sshClients(), std::vector<std::string>{}) << "the client is ended and reaped";
    keys("M-x");
    expectEndedAndRestored("0");
}

TEST_F(SshE2e, AnUnknownHostIsNoCarrierWithSshsReasonOnTheScreen) {
    withEntry("Nowhere", "ssh:bbs@no-such-board.invalid");
    ASSERT_NO_FATAL_FAILURE(startAndDialFirstEntry());
    ASSERT_TRUE(waitForScreen("NO CARRIER")) << screen();
    const std::string s = screen();
    EXPECT_NE(s.find("Could not resolve hostname no-such-board.invalid"), std::string::npos) << s;
    waitFor([&] { return sshClients().empty(); });
    EXPECT_EQ(sshClients(), std::vector<std::string>{}) << "the client is ended and reaped";
    keys("M-x");
    expectEndedAndRestored("0");
}

}  // namespace
}  // namespace e2e
