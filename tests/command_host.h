// A host on 127.0.0.1 that takes one call and runs a command on it: it sends
// a greeting, then starts the command (sz, rz, cat, ...) in its directory
// with one end of a socket pair as standard input and output, and relays
// between the call and the command, optionally no faster than a given rate
// towards the caller. It hangs up when the command has ended and its last
// output has gone; a caller that hangs up first ends the command's input.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "e2e_support.h"
#include <vector>

namespace e2e {

class CommandHost {
public:
    CommandHost(std::string directory, std::vector<std::string> command, std::string greeting = "",
                size_t bytesPerSecond = 0)
        : directory_(std::move(directory)),
          command_(std::move(command)),
          greeting_(std::move(greeting)),
          bytesPerSecond_(bytesPerSecond) {
        listener_ = listenOnLoopback(port_);
        if (listener_ < 0) return;
        thread_ = std::thread([this] { serve(); });
    }
    ~CommandHost() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        close(listener_);
    }
    CommandHost(const CommandHost&) = delete;
    CommandHost& operator=(const CommandHost&) = delete;

    uint16_t port() const { return port_; }
    // The command has ended; its exit status (128 + signal when killed).
    bool finished() const { return finished_; }
    int exitStatus() const { return exitStatus_; }
    // What the caller sent once the command was running.
    std::string received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

private:
    static constexpr int TICK_MS = 20;

    void serve() {
        pollfd waiting{listener_, POLLIN, 0};
        while (!stop_ && poll(&waiting, 1, TICK_MS) == 0) {
        }
        if (stop_) return;
        const int call = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (call < 0) return;
        if (!greeting_.empty()) send(call, greeting_.data(), greeting_.size(), MSG_NOSIGNAL);
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            close(call);
            return;
        }
        const pid_t child = startCommand(pair[1]);
        close(pair[1]);
        if (child > 0) relay(call, pair[0]);
        close(pair[0]);
        close(call);
        if (child > 0) exitStatus_ = reap(child);
        finished_ = true;
    }

    // The command's exit status; one that has not ended within a few
    // seconds (or when the test is over) is killed.
    int reap(pid_t child) {
        int status = 0;
        for (int i = 0; i < 5000 / TICK_MS && !stop_; ++i) {
            if (waitpid(child, &status, WNOHANG) == child) return statusOf(status);
            std::this_thread::sleep_for(std::chrono::milliseconds(TICK_MS));
        }
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return statusOf(status);
    }
    static int statusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

    pid_t startCommand(int end) {
        std::vector<char*> argv;
        for (std::string& word : command_) argv.push_back(word.data());
        argv.push_back(nullptr);
        const pid_t child = fork();
        if (child != 0) return child;
        // Only async-signal-safe calls from here on.
        const int quiet = open("/dev/null", O_WRONLY);
        if (chdir(directory_.c_str()) != 0 || dup2(end, 0) < 0 || dup2(end, 1) < 0 || dup2(quiet, 2) < 0) _exit(127);
        execvp(argv[0], argv.data());
        _exit(127);
    }

    // Moves bytes both ways until the command's output ends (or the test is
    // over); towards the caller at most bytesPerSecond_ when that is set.
    void relay(int call, int command) {
        std::vector<char> pending;
        size_t budget = 0;
        auto nextTick = std::chrono::steady_clock::now();
        bool commandOpen = true;
        bool callOpen = true;
        while (!stop_ && (commandOpen || !pending.empty())) {
            if (bytesPerSecond_ != 0 && std::chrono::steady_clock::now() >= nextTick) {
                budget = bytesPerSecond_ * TICK_MS / 1000;
                nextTick += std::chrono::milliseconds(TICK_MS);
            }
            pollfd fds[2] = {{call, static_cast<short>(callOpen ? POLLIN : 0), 0},
                             {command, static_cast<short>(commandOpen && pending.size() < 65536 ? POLLIN : 0), 0}};
            poll(fds, 2, pending.empty() ? TICK_MS : 1);
            char buffer[16384];
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = recv(call, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    callOpen = false;
                    shutdown(command, SHUT_WR);
                    break;
                }
                send(command, buffer, static_cast<size_t>(n), MSG_NOSIGNAL);
                std::lock_guard<std::mutex> lock(mutex_);
                received_.append(buffer, static_cast<size_t>(n));
            }
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = recv(command, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    commandOpen = false;
                } else {
                    pending.insert(pending.end(), buffer, buffer + n);
                }
            }
            size_t allowed = bytesPerSecond_ == 0 ? pending.size() : std::min(pending.size(), budget);
            if (allowed > 0) {
                const ssize_t sent = send(call, pending.data(), allowed, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (sent > 0) {
                    pending.erase(pending.begin(), pending.begin() + sent);
                    if (bytesPerSecond_ != 0) budget -= static_cast<size_t>(sent);
                } else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                    break;
                }
            }
        }
    }

    std::string directory_;
    std::vector<std::string> command_;
    std::string greeting_;
    size_t bytesPerSecond_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int> exitStatus_{-1};
    std::mutex mutex_;
    std::string received_;
};

// A program test whose calls reach hosts running lrzsz in their own
// directory; skipped where lrzsz is not installed. The manual is in place.
class LrzszProgramTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        if (IsSkipped()) return;
        if (run("command -v sz rz").empty()) GTEST_SKIP() << "lrzsz is not installed";
        hostDir_ = path("host");
        ASSERT_EQ(mkdir(hostDir_.c_str(), 0755), 0);
        withManual();
    }

    std::string hostDir_;
};

}  // namespace e2e
