// ZModem throughput against lrzsz, every transfer over a socket pair: sz ->
// rz (the reference), sz -> Tallyterm's receiver, and Tallyterm's
// transmitter -> rz, for one large file and for many small ones. Prints MB/s,
// the ratio to the lrzsz pair, and the processor seconds of our side per MB.
//
//   zmodem_bench [MiB of the large file (16)] [number of 4 KiB files (200)]
//                [pair|receive|transmit: only that transfer, for a profiler]
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/zmodem_bench_support.h"
#include "comms/status.h"
#include "transfer/tests/interop_peers.h"
#include "transfer/zmodem_receiver.h"

namespace {

namespace fs = std::filesystem;
using namespace bench;

// sz -> rz, the two joined by a socket pair.
Result lrzszPair(const fs::path& source, const std::vector<std::string>& names) {
    const fs::path target = makeDir("rz");
    int pair[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, pair);
    const auto start = std::chrono::steady_clock::now();
    const pid_t sz = spawn(withFiles({"sz", "-q", "-b"}, names), source, pair[0]);
    const pid_t rz = spawn({"rz", "-q", "-b"}, target, pair[1]);
    close(pair[0]);
    close(pair[1]);
    Result r;
    r.ok = exitedWell(sz) & exitedWell(rz);
    r.seconds = since(start);
    r.ok = r.ok && sameFiles(source, target, names, false);
    fs::remove_all(target);
    return r;
}

Result toOurReceiver(const fs::path& source, const std::vector<std::string>& names) {
    const fs::path target = makeDir("ours");
    const fs::path old = fs::current_path();
    fs::current_path(target);
    pid_t pid = -1;
    Result r;
    {
        OurSide ours(transfer::interop::startOnSocket(withFiles({"sz", "-q", "-b"}, names), source, pid));
        const double cpu = cpuNow();
        const auto start = std::chrono::steady_clock::now();
        transfer::receiveFiles(ours.link->transfer);
        const bool good = comms::commStatus == 0;
        r.ok = OurSide::waitFor(pid) && good;
        r.seconds = since(start);
        r.cpuSeconds = cpuNow() - cpu;
    }
    fs::current_path(old);
    r.ok = r.ok && sameFiles(source, target, names, true);
    fs::remove_all(target);
    return r;
}

Result fromOurTransmitter(const fs::path& source, const std::vector<std::string>& names) {
    const fs::path target = makeDir("rz");
    const fs::path old = fs::current_path();
    fs::current_path(source);
    pid_t pid = -1;
    Result r;
    {
        OurSide ours(transfer::interop::startOnSocket({"rz", "-q", "-b"}, target, pid));
        const double cpu = cpuNow();
        const auto start = std::chrono::steady_clock::now();
        transfer::sendFiles(ours.link, "*.BIN");
        const bool good = comms::commStatus == 0;
        r.ok = OurSide::waitFor(pid) && good;
        r.seconds = since(start);
        r.cpuSeconds = cpuNow() - cpu;
    }
    fs::current_path(old);
    r.ok = r.ok && sameFiles(source, target, names, false);
    fs::remove_all(target);
    return r;
}

void report(const char* what, const Result& r, const Result& reference, double megabytes) {
    std::printf("  %-32s %8.2f MB/s", what, megabytes / r.seconds);
    if (&r != &reference) {
        std::printf("   ratio %.3f   %.3f CPU s/MB", reference.seconds / r.seconds, r.cpuSeconds / megabytes);
    }
    std::printf("%s\n", r.ok ? "" : "   FAILED");
}

std::string only;  // one transfer alone, for a profiler

void scenario(const char* title, size_t count, size_t size) {
    const fs::path source = makeDir("source");
    const std::vector<std::string> names = makeFiles(source, count, size);
    const double megabytes = double(count) * double(size) / 1e6;
    std::printf("%s (%.1f MB)\n", title, megabytes);
    Result pair;
    if (only.empty() || only == "pair") {
        pair = lrzszPair(source, names);
        report("sz -> rz", pair, pair, megabytes);
    }
    if (only.empty() || only == "receive") {
        report("sz -> Tallyterm receiver", toOurReceiver(source, names), pair, megabytes);
    }
    if (only.empty() || only == "transmit") {
        report("Tallyterm transmitter -> rz", fromOurTransmitter(source, names), pair, megabytes);
    }
    fs::remove_all(source);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("TZ", "UTC", 1);
    const size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 16;
    const size_t small = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200;
    if (argc > 3) only = argv[3];
    std::printf("ZModem over a socket pair, lrzsz as the far end; ratio = lrzsz pair time / ours\n");
    char title[64];
    std::snprintf(title, sizeof title, "one file of %zu MiB", mebibytes);
    scenario(title, 1, mebibytes << 20);
    if (small > 0) {
        std::snprintf(title, sizeof title, "%zu files of 4 KiB", small);
        scenario(title, small, 4096);
    }
    return 0;
}
