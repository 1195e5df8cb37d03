// Transfers, capture, text upload and back scroll in the running program:
// it calls a host on the loopback interface through the built-in modem, and
// the host runs lrzsz (or cat) on the call.
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "command_host.h"
#include "e2e_support.h"

namespace e2e {
namespace {

using std::chrono::seconds;

constexpr size_t FILE_SIZE = 2 * 1024 * 1024;

// 2 MiB of pseudo-random bytes, the same every run.
std::string randomData() {
    std::mt19937 generator(12);
    std::string data(FILE_SIZE, '\0');
    for (char& c : data) c = static_cast<char>(generator());
    return data;
}

class TransferE2e : public LrzszProgramTest {
protected:
    void SetUp() override {
        LrzszProgramTest::SetUp();
        if (IsSkipped()) return;
        withSettings();
    }

    // Starts the program and has the modem call the host; the call is up
    // once the screen shows `connected`.
    void startAndCall(uint16_t port, const std::string& connected = "CONNECT 38400") {
        start();
        ASSERT_TRUE(waitForStatus("COM1:38400")) << screen();
        type("ATDT 127.0.0.1:" + std::to_string(port));
        keys("Enter");
        ASSERT_TRUE(waitForScreen(connected)) << screen();
    }
    // The file in the directory, under its name in either case.
    static std::string fileIn(const std::string& directory, const std::string& lower, const std::string& upper) {
        const std::string a = readFile(directory + "/" + lower);
        return a.empty() ? readFile(directory + "/" + upper) : a;
    }
    void quit() {
        keys("M-x");
        expectEndedAndRestored("0");
    }
    void leaveWhileTheHostRings(bool bySignal) {
        CommandHost host(hostDir_, {"yes", "\a bell"});
        startAndCall(host.port());
        ASSERT_TRUE(waitForScreen("bell")) << screen();
        if (bySignal) kill(pid_, SIGTERM);
        else keys("M-x");
        expectEndedAndRestored("0", seconds(3));
    }

};

TEST_F(TransferE2e, DownloadStartsByItselfWhenTheHostSends) {
    const std::string data = randomData();
    writeFile(hostDir_ + "/data.bin", data);
    CommandHost host(hostDir_, {"sz", "-q", "data.bin"}, "", 1024 * 1024);
    startAndCall(host.port());
    ASSERT_TRUE(waitForScreen("receive file:")) << screen();
    EXPECT_TRUE(waitForScreen("transferred:")) << screen();
    EXPECT_TRUE(waitForScreen("ESC-Abort ZModem file transfer")) << screen();
    ASSERT_TRUE(waitFor([&] { return host.finished(); }, seconds(30))) << screen();
    EXPECT_EQ(host.exitStatus(), 0);
    EXPECT_TRUE(waitFor([&] { return screen().find("receive file:") == std::string::npos; })) << screen();
    EXPECT_TRUE(fileIn(dir_, "data.bin", "DATA.BIN") == data) << "the received file differs";
    quit();
}

// A host may not send files under the program's own names, nor write through
// a link that stands in the folder under the name it sends.
TEST_F(TransferE2e, DownloadsKeepOffTheProgramsOwnFilesAndLinks) {
    const std::string settings = readFile(path("TLYT.TXT"));
    ASSERT_FALSE(settings.empty());
    const std::string outside = hostDir_ + "/outside.txt";
    writeFile(outside, "kept");
    ASSERT_EQ(symlink(outside.c_str(), path("LINKED.TXT").c_str()), 0);
    writeFile(hostDir_ + "/tlyt.txt", "5\r\n1\r\nATDT\r\n\r\nHostile entry      555-1234\r\n");
    writeFile(hostDir_ + "/good.txt", "good");
    writeFile(hostDir_ + "/linked.txt", "through the link");
    CommandHost host(hostDir_, {"sz", "-q", "tlyt.txt", "good.txt", "linked.txt"}, "", 1024 * 1024);
    startAndCall(host.port());
    ASSERT_TRUE(waitFor([&] { return host.finished(); }, seconds(30))) << screen();
    EXPECT_TRUE(waitForScreen("TLYT.TXT was refused")) << screen();
    EXPECT_EQ(readFile(path("TLYT.TXT")), settings);
    EXPECT_EQ(fileIn(dir_, "good.txt", "GOOD.TXT"), "good");
    EXPECT_EQ(readFile(outside), "kept");
    quit();
}

// A host that rings and sends without end cannot hold the program: Alt-X
// and SIGTERM still end it.
TEST_F(TransferE2e, AHostThatRingsWithoutEndCanBeLeftWithAltX) { leaveWhileTheHostRings(false); }
TEST_F(TransferE2e, AHostThatRingsWithoutEndCanBeLeftWithSigterm) { leaveWhileTheHostRings(true); }

// A download onto a full disk (here: past the program's file size limit)
// stops the sender, says why, and keeps the part received for a resume.
TEST_F(TransferE2e, ADownloadOntoAFullDiskStopsAndSaysSo) {
    const std::string data = randomData();
    writeFile(hostDir_ + "/data.bin", data);
    setup_ = "ulimit -f 512; ";  // 256 KiB, in blocks of 512 bytes
    CommandHost host(hostDir_, {"sz", "-q", "data.bin"}, "", 1024 * 1024);
    startAndCall(host.port());
    ASSERT_TRUE(waitFor([&] { return host.finished(); }, seconds(30))) << screen();
    EXPECT_NE(host.exitStatus(), 0) << "the sender was stopped";
    EXPECT_TRUE(waitForScreen("The disk is full")) << screen();
    const std::string part = fileIn(dir_, "data.bin", "DATA.BIN");
    EXPECT_GT(part.size(), 0u);
    EXPECT_LE(part.size(), 256u * 1024);
    EXPECT_TRUE(data.compare(0, part.size(), part) == 0) << "the part kept is the start of the file";
    quit();
}

TEST_F(TransferE2e, UploadOffersTheNameTheHostListedAndSendsIt) {
    const std::string data = randomData();
    writeFile(path("MYFILE.BIN"), data);
    CommandHost host(hostDir_, {"rz", "-q"}, "Ready to receive.\r\nfile: MYFILE.BIN\r\n");
    startAndCall(host.port());
    ASSERT_TRUE(waitForScreen("name of file to send:")) << screen();
    EXPECT_TRUE(waitForScreen(" MYFILE.BIN ")) << screen();
    EXPECT_TRUE(waitForStatus("ESC-abort upload")) << screen();
    keys("Enter");
    ASSERT_TRUE(waitFor([&] { return host.finished(); }, seconds(30))) << screen();
    EXPECT_EQ(host.exitStatus(), 0);
    EXPECT_TRUE(fileIn(hostDir_, "myfile.bin", "MYFILE.BIN") == data) << "the sent file differs";
    EXPECT_TRUE(waitForScreen("Alt-M-Tallyterm Menu")) << screen();
    quit();
}

TEST_F(TransferE2e, EscAbortsADownloadAndTheSenderGivesUp) {
    writeFile(hostDir_ + "/data.bin", randomData());
    CommandHost host(hostDir_, {"sz", "-q", "data.bin"}, "", 128 * 1024);
    startAndCall(host.port());
    ASSERT_TRUE(waitForScreen("receive file:")) << screen();
    keys("Escape");
    ASSERT_TRUE(waitFor([&] { return host.finished(); }, seconds(15))) << screen();
    EXPECT_NE(host.exitStatus(), 0);
    EXPECT_TRUE(waitFor([&] { return screen().find("receive file:") == std::string::npos; })) << screen();
    EXPECT_TRUE(waitForScreen("Alt-M-Tallyterm Menu")) << screen();
    quit();
}

// A download asked for from the menu on a network line (COM1 a TCP link)
// whose host hangs up as soon as it has the ZRINIT: carrier and
// clear-to-send go together, so the cancel cannot leave. The download ends
// as soon as the carrier is gone, says so, and the program goes on.
TEST_F(TransferE2e, ACarrierLostDuringADownloadEndsItAtOnce) {
    CommandHost host(hostDir_, {"head", "-c", "20"});
    setup_ = "export TLYT_COM1=tcp:127.0.0.1:" + std::to_string(host.port()) + "; ";
    start();
    ASSERT_TRUE(waitForStatus("COM1:38400")) << screen();
    keys("M-m");
    ASSERT_TRUE(waitForScreen("Exit program")) << screen();
    keys("Down Down Down Down Down Down Down Down Down Down Down Enter");
    ASSERT_TRUE(waitForScreen("receive file:")) << screen();
    ASSERT_TRUE(waitFor([&] { return host.finished(); })) << screen();
    EXPECT_TRUE(waitFor([&] { return screen().find("receive file:") == std::string::npos; }, seconds(5))) << screen();
    EXPECT_TRUE(waitForScreen("The download failed: Carrier lost.")) << screen();
    EXPECT_TRUE(waitForScreen("Alt-M-Tallyterm Menu")) << screen();
    quit();
}

TEST_F(TransferE2e, CaptureOnAndOffKeepsTheSessionBetweenTwoStamps) {
    TestHost host("Captured greeting\r\n");
    start();
    ASSERT_TRUE(waitForStatus("COM1:38400")) << screen();
    keys("M-t");
    ASSERT_TRUE(waitForScreen("capturing text to file CAPTURE.TXT")) << screen();
    type("ATDT 127.0.0.1:" + std::to_string(host.port()));
    keys("Enter");
    ASSERT_TRUE(waitForScreen("Captured greeting")) << screen();
    keys("M-t");
    ASSERT_TRUE(waitFor([&] { return screen().find("capturing text") == std::string::npos; })) << screen();
    const std::string capture = readFile(path("CAPTURE.TXT"));
    size_t stamps = 0;
    for (size_t at = capture.find("\r\n\r\n*** "); at != std::string::npos; at = capture.find("\r\n\r\n*** ", at + 1))
        ++stamps;
    EXPECT_EQ(stamps, 2u) << capture;
    EXPECT_EQ(capture.rfind("\r\n\r\n*** ", 0), 0u) << capture;
    EXPECT_NE(capture.find("ATDT 127.0.0.1:"), std::string::npos) << capture;
    EXPECT_NE(capture.find("CONNECT 38400\r\n"), std::string::npos) << capture;
    EXPECT_NE(capture.find("Captured greeting\r\n\r\n\r\n*** "), std::string::npos) << capture;
    quit();
}

TEST_F(TransferE2e, TextUploadSendsTheLinesToAnEchoingHost) {
    writeFile(path("NOTE.TXT"), "first line\r\nsecond line\r\n");
    CommandHost host(hostDir_, {"cat"});
    startAndCall(host.port());
    keys("M-u");
    ASSERT_TRUE(waitForScreen("name of text file to upload (send)")) << screen();
    type("NOTE.TXT");
    keys("Enter");
    EXPECT_TRUE(waitForStatus("uploading text")) << screen();
    ASSERT_TRUE(waitForScreen("second line")) << screen();
    EXPECT_TRUE(waitForScreen("Alt-M-Tallyterm Menu")) << screen();
    EXPECT_EQ(host.received(), "first line\rsecond line\r");
    quit();
}

TEST_F(TransferE2e, BackScrollShowsLinesThatScrolledOff) {
    std::string lines;
    for (int i = 1; i <= 40; ++i) lines += "scroll line " + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\r\n";
    TestHost host(lines);
    startAndCall(host.port(), "scroll line 40");
    EXPECT_EQ(screen().find("scroll line 01"), std::string::npos) << screen();
    keys("M-b");
    ASSERT_TRUE(waitForStatus("ESC-Exit")) << screen();
    keys("Home");
    EXPECT_TRUE(waitForScreen("scroll line 01")) << screen();
    keys("Escape");
    EXPECT_TRUE(waitForScreen("Alt-M-Tallyterm Menu")) << screen();
    EXPECT_EQ(screen().find("scroll line 01"), std::string::npos) << screen();
    EXPECT_NE(screen().find("scroll line 40"), std::string::npos) << screen();
    quit();
}

}  // namespace
}  // namespace e2e
