// makeLink: which TLYT_COMn values give which link, and what a bad value says.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/link_device.h"
#include "host/link_exec.h"
#include "host/link_pty.h"
#include "host/link_tcp.h"
#include "host/machine_setup.h"

namespace {

// A loopback listener on a free port.
struct Listener {
    int fd = -1;
    uint16_t port = 0;
    // Binding to port 0 (sin_port is zero-initialised) lets the kernel pick a free loopback port,
    // which getsockname reads back; listen lets connections complete in the backlog of 4 without
    // any accept.
    Listener() {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        listen(fd, 4);
    }
    ~Listener() { close(fd); }
};

// mkdtemp fills in the XXXXXX in place, and the result is copied into the returned string before
// the array goes out of scope.
std::string tempDir() {
    char path[] = "/tmp/tlyt-link-XXXXXX";
    return mkdtemp(path);
}

TEST(MakeLink, BadValuesSayWhy) {
    const struct {
        std::string value;
        std::string message;
    } cases[] = {
        {"", "unknown link; use modem, none, a device path, pty"},
        {"modems", "unknown link"},
        {"NONE", "unknown link"},
        {"ttyS0", "unknown link"},
        {"pty:", "pty: needs a path"},
        {"exec:", "exec: needs a command"},
        {"exec:   ", "exec: needs a command"},
        {"tcp:", "tcp: expected HOST:PORT"},
        {"tcp:localhost", "tcp: expected HOST:PORT"},
        {"tcp::23", "tcp: no host name"},
        {"tcp:localhost:", "tcp: the port must be a number from 1 to 65535"},
        {"tcp:localhost:0", "the port must be a number"},
        {"tcp:localhost:65536", "the port must be a number"},
        {"tcp:localhost:2x", "the port must be a number"},
        {"tcp:localhost:-1", "the port must be a number"},
        {"tcp:::1:23", "tcp: an IPv6 address needs brackets"},
        {"telnet:localhost", "telnet: expected HOST:PORT"},
        {"/nonexistent/ttyS9", "cannot open /nonexistent/ttyS9: No such file or directory"},
        {"/dev/null", "/dev/null is not a serial device"},
    };
    for (const auto& c : cases) {
        // Presetting the error shows that makeLink replaces it rather than leaving an old message
        // behind.
        std::string error = "stale";
        auto link = host::makeLink(c.value, error);
        EXPECT_EQ(link, nullptr) << c.value;
        // Messages are matched as substrings, so each case pins only the part of the message that
        // matters.
        EXPECT_NE(error.find(c.message), std::string::npos) << c.value << " gave: " << error;
    }
}

TEST(MakeLink, NoneIsNoLinkAndNoError) {
    std::string error = "stale";
    EXPECT_EQ(host::makeLink("none", error), nullptr);
    // "none" returns null just as a failure does but leaves the error empty, so a caller tells the
    // two apart by the error, not the pointer.
    EXPECT_EQ(error, "");
}

TEST(MakeLink, GoodValuesGiveTheirLinks) {
    // The listener keeps a port open so the tcp links can connect, and the pty pair supplies a
    // real slave path for a device link.
    Listener listener;
    host::PtyPair device;
    std::string error;
    ASSERT_TRUE(host::openRawPty(device, error)) << error;
    const struct {
        std::string value;
        // A dynamic_cast to the expected class tells which link was made; a null link casts to
        // null and so fails the check.
        std::function<bool(pc::SerialLink*)> isRight;
    } cases[] = {
        {"pty", [](pc::SerialLink* l) { return dynamic_cast<host::PtyLink*>(l) != nullptr; }},
        {"exec:cat", [](pc::SerialLink* l) { return dynamic_cast<host::ExecLink*>(l) != nullptr; }},
        {"tcp:127.0.0.1:" + std::to_string(listener.port),
         [](pc::SerialLink* l) { return dynamic_cast<host::TcpLink*>(l) != nullptr; }},
        {"tcp:[127.0.0.1]:" + std::to_string(listener.port),
         [](pc::SerialLink* l) { return dynamic_cast<host::TcpLink*>(l) != nullptr; }},
        {device.slaveName, [](pc::SerialLink* l) { return dynamic_cast<host::DeviceLink*>(l) != nullptr; }},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so a message left by an earlier value cannot pass for this one's.
        error.clear();
        auto link = host::makeLink(c.value, error);
        EXPECT_TRUE(c.isRight(link.get())) << c.value << ": " << error;
        EXPECT_EQ(error, "") << c.value;
    }
    // Each link is destroyed at the end of its loop pass, so the pty pair is closed only after the
    // device link on it is gone.
    close(device.master);
    close(device.slave);
}

TEST(MakeLink, PtyLinkPathNamesTheSlaveWhileOpen) {
    std::string dir = tempDir();
    std::string path = dir + "/line";
    std::string error;
    {
        auto link = host::makeLink("pty:" + path, error);
        auto* pty = dynamic_cast<host::PtyLink*>(link.get());
        ASSERT_NE(pty, nullptr) << error;
        char target[256] = {};
        // readlink adds no terminator; the zeroed buffer and the size minus one keep the result a
        // C string.
        ASSERT_GT(readlink(path.c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(std::string(target), pty->slaveName());
        // rfind at position 0 tests that the name starts with /dev/pts/.
        EXPECT_EQ(pty->slaveName().rfind("/dev/pts/", 0), 0u);
        // An old link of a previous run is replaced by a new pty.
        auto second = host::makeLink("pty:" + path, error);
        ASSERT_NE(second, nullptr) << error;
        readlink(path.c_str(), target, sizeof target - 1);
        EXPECT_EQ(std::string(target), dynamic_cast<host::PtyLink*>(second.get())->slaveName());
        // The first pty closing leaves the second one's link alone.
        link.reset();
        struct stat st {};
        // The symbolic link now points at the second pty, so closing the first must leave it in
        // place.
        EXPECT_EQ(lstat(path.c_str(), &st), 0);
    }
    struct stat st {};
    // Leaving the scope destroys the second link, which removes the symbolic link; the directory
    // is then empty, so rmdir can remove it.
    EXPECT_NE(lstat(path.c_str(), &st), 0) << "the link is removed at close";
    rmdir(dir.c_str());
}

TEST(MakeLink, PtyLinkPathNeverReplacesAFile) {
    std::string dir = tempDir();
    std::string path = dir + "/notes.txt";
    FILE* f = fopen(path.c_str(), "w");
    fputs("keep me", f);
    fclose(f);
    std::string error;
    EXPECT_EQ(host::makeLink("pty:" + path, error), nullptr);
    // A regular file at the path is refused and reported by its full path.
    EXPECT_EQ(error, path + " exists and is not a symbolic link");
    struct stat st {};
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // Seven bytes is the length of "keep me", so the file is untouched.
    EXPECT_EQ(st.st_size, 7);
    unlink(path.c_str());
    // A parent directory that does not exist makes creating the link fail.
    EXPECT_EQ(host::makeLink("pty:" + dir + "/no/such/dir/line", error), nullptr);
    EXPECT_NE(error.find("cannot create"), std::string::npos) << error;
    rmdir(dir.c_str());
}

}  // namespace
