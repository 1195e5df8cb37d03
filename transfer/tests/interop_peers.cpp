/*
 * Starts a peer program as a child process whose standard input and output are one end of a socket
 * pair, and gives the other end to the caller as a SerialLink. The pid then goes to waitExit or
 * hasExited, which reap the child. CorruptingLink sits between a link and its user and damages
 * bytes both ways, adding to counters shared by every instance.
 */
#include "transfer/tests/interop_peers.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "host/fd_link.h"

namespace transfer::interop {

namespace {

// The far end of the cable is a socket: the modem lines are always up, but
// CTS drops while the peer is slow to read, as on a cable with flow control.
class SocketLink : public host::FdLink {
public:
    explicit SocketLink(int fd) { stream_.reset(fd); }
    pc::ModemLines modemLines() override {
        pc::ModemLines lines;
        lines.dsr = lines.dcd = true;
        lines.cts = clearToSend(true);
        return lines;
    }
};

}  // namespace

// A failing setsockopt is ignored and leaves that buffer as it was.
void limitSendBuffers(std::initializer_list<int> fds, int bytes) {
    const int asked = bytes / 2;  // the kernel doubles what it is given
    for (int fd : fds) setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &asked, sizeof asked);
}

std::unique_ptr<pc::SerialLink> startOnSocket(const std::vector<std::string>& argv, const std::string& dir,
                                              pid_t& pid, int lineBytes) {
    int pair[2];
    // Close-on-exec keeps both ends out of the new program except as its standard input and
    // output, since dup2 clears the flag on the copies.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return nullptr;
    if (lineBytes > 0) limitSendBuffers({pair[0], pair[1]}, lineBytes);
    pid = fork();
    if (pid < 0) {
        close(pair[0]);
        close(pair[1]);
        return nullptr;
    }
    if (pid == 0) {
        dup2(pair[1], 0);
        dup2(pair[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        // Closes every other descriptor, the /dev/null one and the pair's originals among them.
        syscall(SYS_close_range, 3U, ~0U, 0U);
        // 126 and 127 come back through waitExit when chdir or exec fails.
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent drops the child's end so that the peer's exit reads as the end of the stream.
    close(pair[1]);
    return std::make_unique<SocketLink>(pair[0]);
}

bool hasExited(pid_t pid, int& status) {
    if (pid <= 0) return false;  // no peer: never wait for (or kill) others
    int raw = 0;
    // WNOHANG gives 0 while the child runs; once reaped, its status cannot be read again.
    if (waitpid(pid, &raw, WNOHANG) != pid) return false;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return true;
}

int waitExit(pid_t pid, double seconds) {
    if (pid <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (hasExited(pid, status)) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The blocking wait after SIGKILL reaps the child.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -2;
}

CorruptingLink::CorruptingLink(std::unique_ptr<pc::SerialLink> inner, size_t interval)
    : ForwardingLink(std::move(inner)), interval_(interval) {}

// counter carries over between calls, so the spacing holds across chunks: with interval 3 and a
// fresh counter, a 5-byte chunk damages its third byte and the next chunk its first.
size_t damageEvery(uint8_t* data, size_t count, size_t& counter, size_t interval) {
    size_t damaged = 0;
    for (size_t i = 0; i < count; ++i) {
        if (++counter % interval == 0) {
            data[i] ^= 0x55;
            ++damaged;
        }
    }
    return damaged;
}

size_t CorruptingLink::receive(uint8_t* buffer, size_t max) {
    const size_t n = inner_->receive(buffer, max);
    damagedIn += damageEvery(buffer, n, inCount_, interval_);
    passedIn += n;
    return n;
}

void CorruptingLink::transmit(const uint8_t* data, size_t count) {
    // data is const, so the damage is done to a copy and the caller's bytes stay as they were.
    scratch_.assign(data, data + count);
    damagedOut += damageEvery(scratch_.data(), count, outCount_, interval_);
    passedOut += count;
    inner_->transmit(scratch_.data(), scratch_.size());
}

}  // namespace transfer::interop
