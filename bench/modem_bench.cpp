// Throughput of the built-in modem: 16 MiB from a loopback host through the
// modem and the UART to the program, which sends every byte straight back
// (the program's side polls the UART as a terminal program does).
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "host/modem_link.h"
#include "host/tests/modem_test_support.h"
#include "pc/machine.h"

int main() {
    constexpr size_t TOTAL = 16 << 20;
    pc::resetMachine();
    pc::installUart(0x3F8, 4, pc::UartModel::U16550A, host::makeModemLink());
    host::test::UartPort port(0x3F8, 1);
    host::test::LoopbackServer server;
    std::string terminal;
    port.write("ATDT" + server.address() + "\r");
    if (!port.readUntilText(terminal, "CONNECT") || !server.accept()) {
        std::fprintf(stderr, "modem_bench: the modem did not connect: %s\n", terminal.c_str());
        return 1;
    }
    const std::vector<uint8_t> data = host::test::pseudoRandomBytes(TOTAL);
    std::vector<uint8_t> echoed;
    std::atomic<bool> hostDone = false;
    auto start = std::chrono::steady_clock::now();
    std::thread hostSide([&] {
        host::test::sendAndCollect(server.client(), data, echoed);
        hostDone = true;
    });
    size_t passed = host::test::echoThroughUart(port, TOTAL, hostDone);
    while (!hostDone) pc::idleWait(1000);
    hostSide.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    bool exact = echoed == data;
    std::printf("modem round trip: %zu bytes in %.2f s, %.2f MiB/s each way (%s)\n", passed,
                seconds, passed / seconds / (1 << 20), exact ? "byte-exact" : "MISMATCH");
    pc::resetMachine();
    return exact ? 0 : 1;
}
