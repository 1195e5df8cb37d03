// The host of bench/monkey.sh: it takes call after call on a loopback port
// (written to the file named) and keeps talking: bursts of what a terminal
// acts on mixed with random bytes, pauses, and now and then a hang-up, all
// from the seed given, for the minutes given.
// Usage: monkey_host SEED PORT_FILE MINUTES
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

#include "testsupport/live_host.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SEED PORT_FILE MINUTES\n", argv[0]);
        return 2;
    }
    const auto seed = static_cast<uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(std::atoi(argv[3]));
    constexpr int RANDOM_PERCENT = 30;
    testsupport::LiveHost host(seed, RANDOM_PERCENT, std::chrono::milliseconds(30));
    if (!host.listening()) {
        std::fprintf(stderr, "monkey_host: cannot listen on the loopback interface\n");
        return 1;
    }
    if (std::FILE* f = std::fopen(argv[2], "w")) {
        std::fprintf(f, "%u\n", host.port());
        std::fclose(f);
    }
    using Mix = testsupport::LiveHost::Mix;
    std::mt19937 random(seed ^ 0x5eedu);
    while (std::chrono::steady_clock::now() < end) {
        const unsigned roll = random() % 20;
        if (roll == 0) host.hangUp();
        host.chatter(roll < 8 ? Mix::Full : roll < 14 ? Mix::Mild : Mix::Quiet);
        std::this_thread::sleep_for(std::chrono::milliseconds(300 + random() % 4000));
    }
    std::printf("host: %d calls, %llu bytes sent\n", host.calls(), static_cast<unsigned long long>(host.bytesSent()));
    return 0;
}
