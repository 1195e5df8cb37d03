// A host on 127.0.0.1 that keeps talking while the caller is busy: it takes
// one call after another and, while told to chatter, sends a piece every few
// tens of milliseconds of what a terminal acts on (Doorway mode on and off,
// clear screen, a scrolling region, ANSI music, cursor-position requests, a
// ZModem sender's start, bells, high bytes; a mild mix leaves out the two
// that take the keyboard from the terminal, Doorway mode on and the ZModem
// start), mixed with plain text and, if
// asked, random bytes. The pieces come from a seeded generator, so that a run
// can be repeated. A piece that the call cannot take at once is dropped: the
// host never waits for a caller that is not reading. When the chatter stops,
// it sends what puts the terminal back as it was (Doorway mode off, the whole
// screen scrolling, the normal attribute). hangUp() ends the call in
// progress, so that the caller's carrier drops.
#pragma once
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

class LiveHost {
public:
    // What ends a burst of chatter: the terminal as it was before.
    static constexpr const char* SETTLE = "\x1b[=255l\x1b[r\x1b[0m\r\n";

    // `randomPercent` of the pieces are random bytes; the rest come from the
    // list of sequences below.
    explicit LiveHost(uint32_t seed, int randomPercent = 0, std::chrono::milliseconds pace = std::chrono::milliseconds(50))
        : random_(seed), randomPercent_(randomPercent), pace_(pace) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(listener_, 4) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            if (listener_ >= 0) close(listener_);
            listener_ = -1;
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~LiveHost() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (listener_ >= 0) close(listener_);
    }
    LiveHost(const LiveHost&) = delete;
    LiveHost& operator=(const LiveHost&) = delete;

    bool listening() const { return listener_ >= 0; }
    uint16_t port() const { return port_; }
    enum class Mix { Quiet, Mild, Full };
    void chatter(Mix mix) { mix_ = mix; }
    // Sends the text as soon as it can (within the call in progress).
    void say(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        toSay_ += text;
    }
    // Ends the call in progress; the next caller is taken as usual.
    void hangUp() { hangUp_ = true; }
    bool inCall() const { return inCall_; }
    int calls() const { return calls_; }
    uint64_t bytesSent() const { return sent_; }
    // How many bursts of chatter have ended with their settling bytes sent.
    int settles() const { return settles_; }
    // Everything the callers sent.
    std::string received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

    // One piece of the mix.
    std::string piece(Mix mix) {
        static const char* const SEQUENCES[] = {
            "**\x18" "B00000000000000\r\x8a\x11",     // a ZModem sender's start
            "\x1b[=255h",                             // Doorway mode on
            "\x1b[=255l",                             // Doorway mode off
            "\x1b[2J",                                // clear screen
            "\x1b[5;20r\x1b[20;1H\r\n\r\n",           // a scrolling region, scrolled
            "\x1b[MBT255L64CEG\x0e",                  // background music
            "\x1b[MFT255L64C\x0e",                    // foreground music
            "\x1b[6n",                                // where is the cursor?
            "\x07\x07",                               // bells
            "\xb0\xb1\xb2\xdb\xfe\xc9\xcd\xbb\r\n",   // high bytes
            "\x1b[1;33;44mThe host keeps talking\x1b[0m\r\n",
        };
        constexpr int COUNT = sizeof SEQUENCES / sizeof SEQUENCES[0];
        constexpr int LEFT_OUT_OF_THE_MILD_MIX = 2;
        if (static_cast<int>(random_() % 100) < randomPercent_) {
            std::string bytes(1 + random_() % 48, '\0');
            for (char& c : bytes) c = static_cast<char>(random_() & 0xFF);
            return bytes;
        }
        if (mix == Mix::Full) return SEQUENCES[random_() % COUNT];
        return SEQUENCES[LEFT_OUT_OF_THE_MILD_MIX + random_() % (COUNT - LEFT_OUT_OF_THE_MILD_MIX)];
    }

private:
    void serve() {
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (poll(&waiting, 1, 20) <= 0) continue;
            const int call = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (call < 0) continue;
            ++calls_;
            hangUp_ = false;
            inCall_ = true;
            talk(call);
            close(call);
            inCall_ = false;
        }
    }

    void talk(int call) {
        bool chattering = false;
        auto next = std::chrono::steady_clock::now();
        while (!stop_ && !hangUp_) {
            pollfd incoming{call, POLLIN, 0};
            if (poll(&incoming, 1, 10) > 0) {
                char buffer[512];
                const ssize_t n = recv(call, buffer, sizeof buffer, 0);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
                if (n > 0) {
                    std::lock_guard<std::mutex> lock(mutex_);
                    received_.append(buffer, static_cast<size_t>(n));
                }
            }
            std::string said;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                said.swap(toSay_);
            }
            if (!said.empty()) sendAll(call, said);
            const Mix mix = mix_;
            if (chattering && mix == Mix::Quiet) {
                sendAll(call, SETTLE);
                ++settles_;
            }
            chattering = mix != Mix::Quiet;
            if (!chattering || std::chrono::steady_clock::now() < next) continue;
            next = std::chrono::steady_clock::now() + pace_;
            const std::string bytes = piece(mix);
            const ssize_t n = send(call, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) sent_ += static_cast<uint64_t>(n);
        }
    }

    // The settling bytes must arrive: they are retried for a while.
    void sendAll(int call, const std::string& bytes) {
        size_t done = 0;
        for (int tries = 0; done < bytes.size() && tries < 500 && !stop_ && !hangUp_; ++tries) {
            const ssize_t n = send(call, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) done += static_cast<size_t>(n);
            else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        sent_ += done;
    }

    std::mt19937 random_;
    int randomPercent_;
    std::chrono::milliseconds pace_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<Mix> mix_{Mix::Quiet};
    std::atomic<bool> hangUp_{false};
    std::atomic<bool> inCall_{false};
    std::atomic<int> calls_{0};
    std::atomic<int> settles_{0};
    std::atomic<uint64_t> sent_{0};
    std::mutex mutex_;
    std::string received_;
    std::string toSay_;
};

}  // namespace testsupport
