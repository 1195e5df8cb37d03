// ZModem on a damaged line: one byte in every `interval` damaged each way.
// For a download (sz -> rz through a damaging relay, then sz -> Tallyterm's
// receiver through the same damage) and an upload (Tallyterm's transmitter
// -> rz), prints the bytes that crossed the line each way, the bytes
// damaged, the time, and the wire bytes against the lrzsz pair's.
//
// Where the line holds less (the last argument, in KiB), less is in flight
// when a damaged byte is found.
//
//   zmodem_damaged_bench [MiB of the file (4)] [damage interval (20480)] [runs (3)]
//                        [KiB the line holds each way (a socket pair's own)]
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
using transfer::interop::CorruptingLink;

struct Wire {
    Result result;
    uint64_t forward = 0;  // sender to receiver
    uint64_t back = 0;     // receiver to sender
    uint64_t damaged = 0;
};

size_t interval = 20 * 1024;
int lineBytes = 0;  // what the line holds each way; 0: a socket pair's own

// sz -> rz through a relay that damages both ways, counting what it passed.
Wire damagedPair(const fs::path& source, const std::vector<std::string>& names) {
    Wire w;
    uint64_t damagedBack = 0;
    size_t forwardCounter = 0, backCounter = 0;
    w.result = bench::lrzszPair(
        source, names, lineBytes,
        [&](uint8_t* data, size_t count) {
            w.damaged += transfer::interop::damageEvery(data, count, forwardCounter, interval);
            w.forward += count;
        },
        [&](uint8_t* data, size_t count) {
            damagedBack += transfer::interop::damageEvery(data, count, backCounter, interval);
            w.back += count;
        });
    w.damaged += damagedBack;
    return w;
}

// Tallyterm's side with the peer behind a damaging link: `download`, sz
// sends to our receiver; otherwise our transmitter sends to rz.
Wire ours(const fs::path& source, const std::vector<std::string>& names, bool download) {
    const fs::path target = makeDir("ours");
    const fs::path old = fs::current_path();
    fs::current_path(download ? target : source);
    CorruptingLink::passedIn = CorruptingLink::passedOut = 0;
    CorruptingLink::damagedIn = CorruptingLink::damagedOut = 0;
    pid_t pid = -1;
    Wire w;
    {
        auto far = download ? transfer::interop::startOnSocket(withFiles({"sz", "-q", "-b"}, names), source, pid, lineBytes)
                            : transfer::interop::startOnSocket({"rz", "-q", "-b"}, target, pid, lineBytes);
        OurSide side(std::make_unique<CorruptingLink>(std::move(far), interval));
        const auto start = std::chrono::steady_clock::now();
        if (download) {
            transfer::receiveFiles(side.link->transfer);
        } else {
            transfer::sendFiles(side.link, "*.BIN");
        }
        const bool good = comms::commStatus == 0;
        w.result.ok = OurSide::waitFor(pid) && good;
        w.result.seconds = since(start);
    }
    fs::current_path(old);
    w.forward = download ? CorruptingLink::passedIn : CorruptingLink::passedOut;
    w.back = download ? CorruptingLink::passedOut : CorruptingLink::passedIn;
    w.damaged = CorruptingLink::damagedIn + CorruptingLink::damagedOut;
    // Our receiver stores names in upper case.
    w.result.ok = w.result.ok && sameFiles(source, target, names, download);
    fs::remove_all(target);
    return w;
}

void report(const char* what, const Wire& w, const Wire& reference) {
    std::printf("  %-28s %8.1f MB forward %7.1f KB back %5llu damaged %6.2f s", what, double(w.forward) / 1e6,
                double(w.back) / 1e3, (unsigned long long)w.damaged, w.result.seconds);
    if (&w != &reference) std::printf("   wire x%.2f of the pair", double(w.forward) / double(reference.forward));
    std::printf("%s\n", w.result.ok ? "" : "   FAILED");
}

}  // namespace

int main(int argc, char** argv) {
    setenv("TZ", "UTC", 1);
    const size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 4;
    if (argc > 2) interval = std::strtoul(argv[2], nullptr, 10);
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    if (argc > 4) lineBytes = std::atoi(argv[4]) * 1024;
    std::printf("ZModem, one file of %zu MiB, one byte in %zu damaged each way; lrzsz as the far end\n", mebibytes,
                interval);
    if (lineBytes > 0) std::printf("the line holds %d KiB each way\n", lineBytes / 1024);
    const fs::path source = makeDir("source");
    const std::vector<std::string> names = makeFiles(source, 1, mebibytes << 20);
    for (int run = 1; run <= runs; ++run) {
        std::printf("run %d\n", run);
        const Wire pair = damagedPair(source, names);
        report("sz -> rz", pair, pair);
        report("sz -> Tallyterm receiver", ours(source, names, true), pair);
        report("Tallyterm transmitter -> rz", ours(source, names, false), pair);
    }
    fs::remove_all(source);
    return 0;
}
