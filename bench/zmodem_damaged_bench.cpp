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
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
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

// Copies `from` to `to` until `from` ends, damaging as the line does, and
// counting what it passed.
void relay(int from, int to, uint64_t& passed, uint64_t& damaged) {
    std::vector<uint8_t> buffer(16384);
    size_t counter = 0;
    for (;;) {
        const ssize_t n = read(from, buffer.data(), buffer.size());
        if (n <= 0) break;
        damaged += transfer::interop::damageEvery(buffer.data(), size_t(n), counter, interval);
        passed += uint64_t(n);
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(to, buffer.data() + done, size_t(n - done));
            if (w <= 0) {
                // The receiver is gone: the sender is cut off too.
                shutdown(from, SHUT_RDWR);
                return;
            }
            done += w;
        }
    }
    shutdown(to, SHUT_WR);
}

// sz -> rz, each on a socket pair to a relay that damages both ways.
Wire lrzszPair(const fs::path& source, const std::vector<std::string>& names) {
    const fs::path target = makeDir("rz");
    int toSz[2], toRz[2];
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, toSz);
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, toRz);
    // The two pairs together hold what the one pair to Tallyterm holds.
    int line = lineBytes;
    if (line == 0) {
        socklen_t length = sizeof line;
        getsockopt(toSz[0], SOL_SOCKET, SO_SNDBUF, &line, &length);
    }
    transfer::interop::limitSendBuffers({toSz[0], toSz[1], toRz[0], toRz[1]}, line / 2);
    Wire w;
    uint64_t damagedBack = 0;
    const auto start = std::chrono::steady_clock::now();
    const pid_t sz = spawn(withFiles({"sz", "-q", "-b"}, names), source, toSz[0]);
    const pid_t rz = spawn({"rz", "-q", "-b"}, target, toRz[0]);
    close(toSz[0]);
    close(toRz[0]);
    std::thread forward(relay, toSz[1], toRz[1], std::ref(w.forward), std::ref(w.damaged));
    std::thread back(relay, toRz[1], toSz[1], std::ref(w.back), std::ref(damagedBack));
    w.result.ok = exitedWell(sz) & exitedWell(rz);
    w.result.seconds = since(start);
    forward.join();
    back.join();
    close(toSz[1]);
    close(toRz[1]);
    w.damaged += damagedBack;
    w.result.ok = w.result.ok && sameFiles(source, target, names, false);
    fs::remove_all(target);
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
    // A peer that ends early closes its socket under the relay.
    signal(SIGPIPE, SIG_IGN);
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
        const Wire pair = lrzszPair(source, names);
        report("sz -> rz", pair, pair);
        report("sz -> Tallyterm receiver", ours(source, names, true), pair);
        report("Tallyterm transmitter -> rz", ours(source, names, false), pair);
    }
    fs::remove_all(source);
    return 0;
}
