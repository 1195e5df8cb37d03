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

std::unique_ptr<pc::SerialLink> startOnSocket(const std::vector<std::string>& argv, const std::string& dir,
                                              pid_t& pid) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return nullptr;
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
        syscall(SYS_close_range, 3U, ~0U, 0U);
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(pair[1]);
    return std::make_unique<SocketLink>(pair[0]);
}

bool hasExited(pid_t pid, int& status) {
    int raw = 0;
    if (waitpid(pid, &raw, WNOHANG) != pid) return false;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return true;
}

int waitExit(pid_t pid, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (hasExited(pid, status)) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -2;
}

CorruptingLink::CorruptingLink(std::unique_ptr<pc::SerialLink> inner, size_t interval)
    : inner_(std::move(inner)), interval_(interval) {}

size_t CorruptingLink::receive(uint8_t* buffer, size_t max) {
    const size_t n = inner_->receive(buffer, max);
    for (size_t i = 0; i < n; ++i) {
        if (++inCount_ % interval_ == 0) {
            buffer[i] ^= 0x55;
            ++damagedIn;
        }
    }
    return n;
}

void CorruptingLink::transmit(const uint8_t* data, size_t count) {
    scratch_.assign(data, data + count);
    for (uint8_t& b : scratch_) {
        if (++outCount_ % interval_ == 0) {
            b ^= 0x55;
            ++damagedOut;
        }
    }
    inner_->transmit(scratch_.data(), scratch_.size());
}

}  // namespace transfer::interop
