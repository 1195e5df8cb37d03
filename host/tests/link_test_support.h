// Helpers for the line-link tests: driving a link by hand the way the
// machine does (service at interrupt points, idle waits in poll()).
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>
#include <poll.h>

#include "pc/serial_link.h"

namespace host::test {

// Services the link as an idle machine would (a short poll() on its
// descriptors, then service(true)), collecting what it receives, until
// `done` or a hang guard of 10 s. Returns `done()`.
inline bool pumpUntil(pc::SerialLink& link, std::vector<uint8_t>& received, const std::function<bool()>& done) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::vector<pollfd> fds;
        link.addPollFds(fds);
        poll(fds.data(), fds.size(), 5);
        link.service(true);
        uint8_t buffer[256];
        size_t n;
        while ((n = link.receive(buffer, sizeof buffer)) > 0) received.insert(received.end(), buffer, buffer + n);
    }
    return true;
}

inline std::vector<uint8_t> randomBytes(size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> data(count);
    for (auto& b : data) b = static_cast<uint8_t>(rng());
    return data;
}

}  // namespace host::test
