// Helpers for the modem and telnet tests: a loopback TCP server the test
// plays the host with, and a pump that services a link the way an idle
// machine does while collecting what it sends to the terminal.
#pragma once
#include <chrono>
#include <cstdint>
#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <vector>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "pc/bus.h"
#include "pc/serial_link.h"

namespace host::test {

inline std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (int v : values) text += static_cast<char>(v);
    return text;
}

// A host on 127.0.0.1.
class LoopbackServer {
public:
    explicit LoopbackServer(int backlog = 4) {
        listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listen_, backlog);
        socklen_t length = sizeof address;
        getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackServer() {
        closeClient();
        if (waiting_ >= 0) close(waiting_);
        close(listen_);
    }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    uint16_t port() const { return port_; }
    // Leaves one connection waiting; with backlog 0 the host then answers
    // no further calls.
    bool fillQueue();
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

    // Takes the next connection (waiting up to 5 s).
    bool accept() {
        pollfd fd{listen_, POLLIN, 0};
        if (::poll(&fd, 1, 5000) != 1) return false;
        client_ = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        return client_ >= 0;
    }
    void send(const std::string& data) {
        size_t done = 0;
        while (done < data.size()) {
            ssize_t n = ::send(client_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    }
    // Reads what has arrived into received(); false once the peer closed.
    bool readAvailable() {
        char buffer[65536];
        for (;;) {
            ssize_t n = recv(client_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n == 0) return peerOpen_ = false;
            if (n < 0) return peerOpen_;
            received_.append(buffer, static_cast<size_t>(n));
        }
    }
    std::string& received() { return received_; }
    bool peerOpen() const { return peerOpen_; }
    int client() const { return client_; }
    void closeClient() {
        if (client_ >= 0) close(client_);
        client_ = -1;
    }

private:
    int listen_ = -1;
    int client_ = -1;
    int waiting_ = -1;
    uint16_t port_ = 0;
    std::string received_;
    bool peerOpen_ = true;
};

// A caller's connection to 127.0.0.1:`port` (blocking), or -1.
inline int callLoopback(uint16_t port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    return -1;
}

inline bool LoopbackServer::fillQueue() {
    waiting_ = callLoopback(port_);
    return waiting_ >= 0;
}

// A port on 127.0.0.1 where nothing listens.
inline uint16_t closedPort() {
    LoopbackServer server;
    return server.port();
}

// Services `link` as an idle machine would, appending what it hands the
// terminal to `terminal` and letting `server` (if any) read, until `done`
// or a hang guard of 5 s. Returns done().
inline bool pump(pc::SerialLink& link, std::string& terminal, const std::function<bool()>& done,
                 LoopbackServer* server = nullptr) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        link.service(true);
        uint8_t buffer[256];
        size_t n;
        while ((n = link.receive(buffer, sizeof buffer)) > 0) {
            terminal.append(reinterpret_cast<char*>(buffer), n);
        }
        if (server) server->readAvailable();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > limit) return false;
        std::vector<pollfd> fds;
        link.addPollFds(fds);
        ::poll(fds.data(), fds.size(), 2);
    }
}

inline std::vector<uint8_t> pseudoRandomBytes(size_t count) {
    std::vector<uint8_t> data(count);
    uint32_t x = 12345;
    for (auto& b : data) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 16);
    return data;
}

// Plays a host that sends `data` on `fd` while collecting what comes back
// into `back`, until as much came back, the peer closed, or 120 s passed.
inline void sendAndCollect(int fd, const std::vector<uint8_t>& data, std::vector<uint8_t>& back) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    size_t sent = 0;
    std::vector<uint8_t> buffer(65536);
    while (back.size() < data.size() && std::chrono::steady_clock::now() < limit) {
        pollfd fds{fd, static_cast<short>(POLLIN | (sent < data.size() ? POLLOUT : 0)), 0};
        if (::poll(&fds, 1, 100) <= 0) continue;
        if (fds.revents & POLLOUT) {
            ssize_t n = ::send(fd, data.data() + sent, std::min<size_t>(65536, data.size() - sent),
                               MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n > 0) sent += static_cast<size_t>(n);
        }
        if (fds.revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n == 0) return;
            if (n > 0) back.insert(back.end(), buffer.begin(), buffer.begin() + n);
        }
    }
}

inline void send(int fd, const std::string& data) {
    ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
}

inline void type(pc::SerialLink& link, const std::string& text) {
    link.transmit(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// The program's side of a UART, polled as a terminal program polls it: 8N1
// at 115200 / `divisor` bps, FIFO on, DTR and RTS up.
class UartPort {
public:
    UartPort(uint16_t base, uint16_t divisor) : base_(base) {
        pc::outb(base_ + 3, 0x80);
        pc::outb(base_, static_cast<uint8_t>(divisor));
        pc::outb(base_ + 1, static_cast<uint8_t>(divisor >> 8));
        pc::outb(base_ + 3, 0x03);
        pc::outb(base_ + 1, 0x00);
        pc::outb(base_ + 2, 0xC7);
        pc::outb(base_ + 4, 0x03);
    }
    // The transmitter never keeps the program waiting on these links.
    void write(const std::string& text) {
        for (char c : text) pc::outb(base_, static_cast<uint8_t>(c));
    }
    void writeByte(uint8_t byte) { pc::outb(base_, byte); }
    bool byteWaiting() { return pc::inb(base_ + 5) & 0x01; }
    uint8_t readByte() { return pc::inb(base_); }
    bool carrier() { return pc::inb(base_ + 6) & 0x80; }
    // Reads into `terminal` until `done` or a hang guard of 10 s.
    bool readUntil(std::string& terminal, const std::function<bool()>& done) {
        auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            if (std::chrono::steady_clock::now() > limit) return false;
            while (byteWaiting()) terminal += static_cast<char>(readByte());
        }
        return true;
    }
    bool readUntilText(std::string& terminal, const std::string& text) {
        return readUntil(terminal, [&] { return terminal.find(text) != std::string::npos; });
    }

private:
    uint16_t base_;
};

// The terminal side of a bulk round trip: every byte that arrives goes
// straight back, until `total` bytes have or `stop` is set. Returns the count.
inline size_t echoThroughUart(UartPort& port, size_t total, const std::atomic<bool>& stop) {
    size_t passed = 0;
    while (passed < total && !stop) {
        while (port.byteWaiting()) {
            port.writeByte(port.readByte());
            ++passed;
        }
    }
    return passed;
}

}  // namespace host::test
