// Period line rates through a paced UART (TLYT_UART1=16550A,paced): the
// built-in modem on COM1 dials a loopback host the benchmark plays, the
// program's own serial driver opens the port at a speed, and both sides
// stream at once for a while. Prints the rates each way against the line
// rate (characters of 10 bits, 8N1), then times a ZModem download from
// lrzsz's sz through the same path against the time its bytes take on the
// line.
//
//   line_rate_bench [SECONDS (10)] [ZModem KiB (64), 0: none] [ZModem bps (9600)]
//                   [sz window in bytes (8192); 0: sz streams without one]
//
// sz streams by default, and the loopback connection holds far more than the
// slow line carries in a minute; sz gives up when the answer to its end of
// file has not come within a minute, which at 9600 bps is a file of about
// 56 KiB. A window keeps it no further ahead than that many bytes.
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/zmodem_bench_support.h"
#include "comms/port_ops.h"
#include "comms/serial_line.h"
#include "comms/status.h"
#include "host/modem_link.h"
#include "host/tests/modem_test_support.h"
#include "pc/machine.h"
#include "pc/uart.h"
#include "transfer/transfer_link.h"
#include "transfer/transfer_record.h"
#include "transfer/zmodem_receiver.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint16_t COM1 = 0x3F8;
constexpr int COM1_IRQ = 4;
constexpr double BITS_PER_CHARACTER = 10;  // 8N1

double secondsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Processor seconds of the calling thread.
double threadCpu() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Counts what crosses the line between the UART and the modem.
class CountingLink : public pc::ForwardingLink {
public:
    using ForwardingLink::ForwardingLink;
    size_t receive(uint8_t* buffer, size_t max) override {
        const size_t n = inner_->receive(buffer, max);
        received += n;
        return n;
    }
    void transmit(const uint8_t* data, size_t count) override {
        sent += count;
        inner_->transmit(data, count);
    }

    uint64_t received = 0;
    uint64_t sent = 0;
};

// COM1: a paced 16550A with the built-in modem behind it, opened by the
// program's driver at `bps`, 8N1, RTS/CTS flow control on.
struct PacedCom1 {
    comms::SerialLine* line = nullptr;
    CountingLink* counter = nullptr;

    explicit PacedCom1(unsigned bps) {
        pc::resetMachine();
        comms::resetCommunications();
        auto link = std::make_unique<CountingLink>(host::makeModemLink());
        counter = link.get();
        pc::installUart(COM1, COM1_IRQ, pc::UartModel::U16550A, std::move(link))->setPaced(true);
        comms::startCommunications();
        line = comms::openLine(0, bps);
    }
    ~PacedCom1() {
        if (line) {
            comms::closeLine(line);
            delete line;
        }
        comms::resetCommunications();
        pc::resetMachine();
    }
    PacedCom1(const PacedCom1&) = delete;
    PacedCom1& operator=(const PacedCom1&) = delete;

    // Dials `address` (raw TCP) and waits for the modem's CONNECT line.
    bool dial(const std::string& address, std::string& said) {
        if (!line || !line->port) return false;
        comms::portPutString(line->port, ("AT+NET0DT" + address + "\r").c_str());
        const auto limit = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < limit) {
            const int16_t c = comms::lineGetChar(line);
            if (c < 0) continue;
            said.push_back(static_cast<char>(c));
            const size_t at = said.find("CONNECT");
            if (at != std::string::npos && said.find("\r\n", at) != std::string::npos) return true;
            if (said.find("NO CARRIER") != std::string::npos) return false;
        }
        return false;
    }
};

// A rate from bytes that arrive in batches (a FIFO's worth, a read's worth):
// the bytes after the first batch up to the last batch within the window,
// over the time between the two, so that the batches' size does not count.
class RateMeter {
public:
    explicit RateMeter(double window) : window_(window) {}
    // A batch has arrived: `total` bytes so far.
    void batch(Clock::time_point now, uint64_t total) {
        if (!started_) {
            started_ = true;
            first_ = last_ = now;
            firstTotal_ = lastTotal_ = total;
        } else if (secondsBetween(first_, now) <= window_) {
            last_ = now;
            lastTotal_ = total;
        }
    }
    bool started() const { return started_; }
    bool windowOver(Clock::time_point now) const { return started_ && secondsBetween(first_, now) > window_; }
    double rate() const {
        const double seconds = secondsBetween(first_, last_);
        return seconds > 0 ? double(lastTotal_ - firstTotal_) / seconds : 0;
    }

private:
    double window_;
    bool started_ = false;
    Clock::time_point first_, last_;
    uint64_t firstTotal_ = 0, lastTotal_ = 0;
};

// The host's side of the stream: sends pseudo-random bytes as fast as the
// connection takes them and measures the rate of what arrives, until told
// to stop.
struct HostStream {
    std::atomic<bool> stop = false;
    RateMeter meter;
    explicit HostStream(double seconds) : meter(seconds) {}

    void run(int fd) {
        const std::vector<uint8_t> data = host::test::pseudoRandomBytes(1 << 16);
        size_t at = 0;
        std::vector<uint8_t> buffer(65536);
        uint64_t total = 0;
        while (!stop) {
            pollfd p{fd, POLLIN | POLLOUT, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            if (p.revents & POLLOUT) {
                ssize_t n = ::send(fd, data.data() + at, data.size() - at, MSG_DONTWAIT | MSG_NOSIGNAL);
                if (n > 0) at = (at + static_cast<size_t>(n)) % data.size();
            }
            if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (n == 0) return;
                if (n < 0) continue;
                total += static_cast<uint64_t>(n);
                meter.batch(Clock::now(), total);
            }
        }
    }
};

void printRate(const char* direction, double rate, double lineRate) {
    std::printf("  %-9s %9.2f characters/s   %+6.2f%% from the line rate\n", direction, rate,
                (rate - lineRate) / lineRate * 100);
}

bool measureRates(unsigned bps, double seconds) {
    const double lineRate = bps / BITS_PER_CHARACTER;
    std::printf("%u bps, 8N1: line rate %.1f characters/s each way; %.0f s of streaming both ways at once\n", bps,
                lineRate, seconds);
    PacedCom1 com(bps);
    host::test::LoopbackServer server;
    std::string said;
    if (!com.dial(server.address(), said) || !server.accept()) {
        std::printf("  the modem did not connect: %s\n", said.c_str());
        return false;
    }
    if (said.find("CONNECT " + std::to_string(bps)) == std::string::npos) {
        std::printf("  the modem answered at another speed: %s\n", said.c_str());
    }
    HostStream hostSide(seconds);
    std::thread hostThread([&] { hostSide.run(server.client()); });

    // The program: takes every character that arrives and keeps its
    // transmit ring topped up with pseudo-random bytes.
    const std::vector<uint8_t> data = host::test::pseudoRandomBytes(1 << 16);
    size_t at = 0;
    comms::Port* port = com.line->port;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(seconds + 1.5);
    RateMeter meter(seconds);
    uint64_t total = 0;
    bool inBatch = false;
    double cpuAtFirst = 0, cpuAtWindowEnd = 0;
    bool windowEnded = false;
    while (Clock::now() < end) {
        const int16_t c = comms::lineGetChar(com.line);
        if (c >= 0) {
            ++total;
            inBatch = true;
            continue;  // the rest of what the interrupt routine has taken in
        }
        if (inBatch) {
            inBatch = false;
            if (!meter.started()) cpuAtFirst = threadCpu();
            meter.batch(Clock::now(), total);
        }
        if (!windowEnded && meter.windowOver(Clock::now())) {
            windowEnded = true;
            cpuAtWindowEnd = threadCpu();
        }
        if (comms::portTxFree(port) >= 1024) {
            const size_t n = std::min<size_t>(1024, data.size() - at);
            comms::portPutBlock(port, data.data() + at, static_cast<uint16_t>(n));
            at = (at + n) % data.size();
        }
    }
    hostSide.stop = true;
    hostThread.join();
    printRate("received", meter.rate(), lineRate);
    printRate("sent", hostSide.meter.rate(), lineRate);
    if (windowEnded) {
        std::printf("  the program's thread used %.2f%% of one core meanwhile (driver, modem and both streams)\n",
                    (cpuAtWindowEnd - cpuAtFirst) / seconds * 100);
    }
    const bool ok = meter.started() && hostSide.meter.started();
    if (!ok) std::printf("  FAILED: no data %s\n", meter.started() ? "reached the host" : "arrived");
    return ok;
}

// A download from sz through the modem: the time it takes against the time
// the bytes that crossed the line take at the line rate.
bool zmodemDownload(size_t kib, unsigned bps, unsigned window) {
    const double lineRate = bps / BITS_PER_CHARACTER;
    std::printf("ZModem download of %zu KiB at %u bps, 8N1, from sz%s through the modem\n", kib, bps,
                window ? (" -w " + std::to_string(window)).c_str() : "");
    const fs::path source = bench::makeDir("paced-sz");
    const fs::path target = bench::makeDir("paced-rx");
    const std::vector<std::string> names = bench::makeFiles(source, 1, kib * 1024);
    const fs::path old = fs::current_path();
    fs::current_path(target);
    bool ok = false;
    {
        PacedCom1 com(bps);
        transfer::transferStartup();
        transfer::TransferLink* link = com.line ? transfer::openTransferLink(com.line) : nullptr;
        host::test::LoopbackServer server;
        std::string said;
        if (!link || !com.dial(server.address(), said) || !server.accept()) {
            std::printf("  the modem did not connect: %s\n", said.c_str());
        } else {
            std::vector<std::string> argv = {"sz", "-q", "-b"};
            if (window) argv.push_back("-w" + std::to_string(window));
            const pid_t sz = bench::spawn(bench::withFiles(argv, names), source, server.client(), server.client());
            server.closeClient();  // sz has the connection now
            const uint64_t inBefore = com.counter->received, outBefore = com.counter->sent;
            const auto start = Clock::now();
            const double cpu = threadCpu();
            transfer::receiveFiles(link->transfer);
            const bool good = comms::commStatus == 0;
            const double took = secondsBetween(start, Clock::now());
            const double cpuUsed = threadCpu() - cpu;
            const uint64_t in = com.counter->received - inBefore, out = com.counter->sent - outBefore;
            const bool exited = bench::OurSide::waitFor(sz);
            fs::current_path(old);
            const bool same = bench::sameFiles(source, target, names, true);
            const double lineSeconds = double(in) / lineRate;
            std::printf("  %llu bytes came down the line (file %zu, ZModem framing and escapes %.1f%%), "
                        "%llu went up\n",
                        static_cast<unsigned long long>(in), kib * 1024,
                        (double(in) / double(kib * 1024) - 1) * 100, static_cast<unsigned long long>(out));
            std::printf("  line time of those bytes %.2f s (file alone %.2f s); the download took %.2f s, "
                        "%+.2f%% from the line time\n",
                        lineSeconds, double(kib * 1024) / lineRate, took, (took - lineSeconds) / lineSeconds * 100);
            std::printf("  the program's thread used %.2f%% of one core meanwhile\n", cpuUsed / took * 100);
            std::printf("  receiver %s, sz %s, file %s\n", good ? "done" : "FAILED", exited ? "exited 0" : "FAILED",
                        same ? "byte-exact" : "DIFFERENT");
            ok = good && exited && same;
            transfer::closeTransferLink(link);
            delete link;
        }
    }
    fs::current_path(old);
    fs::remove_all(source);
    fs::remove_all(target);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("TZ", "UTC", 1);
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10;
    const size_t kib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 64;
    const unsigned zmodemBps = argc > 3 ? static_cast<unsigned>(std::strtoul(argv[3], nullptr, 10)) : 9600;
    const unsigned window = argc > 4 ? static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)) : 8192;
    bool ok = true;
    if (seconds > 0) {
        for (unsigned bps : {2400u, 9600u, 38400u}) ok &= measureRates(bps, seconds);
    }
    if (kib > 0) ok &= zmodemDownload(kib, zmodemBps, window);
    return ok ? 0 : 1;
}
