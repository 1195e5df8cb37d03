// Throughput of the serial driver through the real interrupt routine, on the
// emulated 16550A with an in-process link: portPutBlockFast -> UART -> link,
// and link -> UART -> lineGetChar. Prints MB/s each way.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <ctime>

#include "comms/port_ops.h"
#include "comms/serial_line.h"
#include "pc/machine.h"
#include "pc/memory_link.h"

namespace {

constexpr size_t TOTAL = 64u << 20;  // bytes each way
constexpr size_t CHUNK = 1u << 20;   // what the far end sends or takes at once
constexpr uint16_t COM1_BASE = 0x3F8;

// Wall time and this process's processor time: on a busy machine the
// second says what the driver costs.
struct Stopwatch {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    std::clock_t cpu = std::clock();
};

struct Rate {
    double wall = 0;
    double cpu = 0;
};

Rate rateSince(const Stopwatch& start, size_t bytes) {
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start.wall).count();
    const double cpu = static_cast<double>(std::clock() - start.cpu) / CLOCKS_PER_SEC;
    const double megabytes = static_cast<double>(bytes) / 1e6;
    return {megabytes / wall, megabytes / cpu};
}

std::shared_ptr<pc::MemoryFarEnd> setUp() {
    pc::resetMachine();
    comms::resetCommunications();
    auto far = std::make_shared<pc::MemoryFarEnd>(4 * CHUNK);
    pc::ModemLines lines;
    lines.cts = lines.dsr = lines.dcd = true;
    far->setLines(lines);
    pc::installUart(COM1_BASE, 4, pc::UartModel::U16550A, std::make_unique<pc::MemoryLink>(far));
    comms::startCommunications();
    return far;
}

std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 131 + (i >> 9));
    return bytes;
}

// portPutBlockFast -> transmit ring -> interrupt routine -> UART -> link.
bool transmit(Rate& rate) {
    auto far = setUp();
    comms::SerialLine* line = comms::openLine(0, 115200);
    if (line == nullptr || line->port == nullptr) return false;
    const std::string data = pattern(CHUNK);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    size_t queued = 0, arrived = 0;
    const Stopwatch start;
    while (arrived < TOTAL) {
        if (queued < TOTAL) {
            const size_t at = queued % CHUNK;
            const auto want = static_cast<uint16_t>(std::min<size_t>(CHUNK - at, 65535));
            queued += comms::portPutBlockFast(line->port, bytes + at, want);
        } else {
            pc::machinePoint(pc::Activity::Work);  // the last bytes on their way
        }
        if (far->held() >= CHUNK || queued == TOTAL) arrived += far->take().size();
    }
    rate = rateSince(start, TOTAL);
    const bool clean = far->dropped() == 0;
    comms::closeLine(line);
    delete line;
    return clean;
}

// link -> UART -> interrupt routine -> receive ring -> lineGetChar.
bool receive(Rate& rate) {
    auto far = setUp();
    comms::SerialLine* line = comms::openLine(0, 115200);
    if (line == nullptr || line->port == nullptr) return false;
    const std::string data = pattern(CHUNK);
    size_t received = 0;
    bool intact = true;
    const Stopwatch start;
    while (received < TOTAL) {
        if (far->unsent() == 0) far->send(data);
        for (int16_t c; (c = comms::lineGetChar(line)) >= 0; ++received) {
            intact &= static_cast<char>(c) == data[received % CHUNK];
        }
    }
    rate = rateSince(start, TOTAL);
    comms::closeLine(line);
    delete line;
    return intact;
}

}  // namespace

int main() {
    Rate out, in;
    const bool outOk = transmit(out);
    const bool inOk = receive(in);
    comms::resetCommunications();
    pc::resetMachine();
    std::printf("comms: %zu MiB each way, 16550A with FIFO, RTS/CTS on; goal 10 MB/s\n", TOTAL >> 20);
    std::printf("comms: portPutBlockFast -> UART -> link   %7.1f MB/s (%7.1f MB/s of processor time)%s\n",
                out.wall, out.cpu, outOk ? "" : "  BYTES LOST");
    std::printf("comms: link -> UART -> lineGetChar        %7.1f MB/s (%7.1f MB/s of processor time)%s\n",
                in.wall, in.cpu, inOk ? "" : "  BYTES WRONG");
    return outOk && inOk ? 0 : 1;
}
