// ZModem throughput against lrzsz, every transfer over a socket pair: sz ->
// rz (the reference), sz -> Tallyterm's receiver, and Tallyterm's
// transmitter -> rz, for one large file and for many small ones.
//
// Each transfer is timed whole (from the start of both ends until both are
// done) and over its data phase, from the sender's first ZDATA to its last
// ZEOF as the bytes cross the line: our side's receiver pauses before every
// ZRINIT, which the data phase leaves out. Our side watches the bytes its
// UART passes. The lrzsz pair is run twice in every round: joined straight
// (the whole-transfer reference) and with rz's answers through a watching
// relay (the data-phase reference, from rz's first ZRPOS to its ZRINIT for
// the last ZEOF; its whole time shows what the relay costs). Ratios are the
// pair's time divided by ours, the median over the rounds; processor time
// per MB is printed for our side and for sz and rz in the same round.
//
//   zmodem_bench [MiB of the large file (16)] [number of 4 KiB files (200)]
//                [all|receive|transmit (all): only that transfer, for a profiler]
//                [rounds (3)]
// A count of 0 leaves that scenario out.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/zmodem_bench_support.h"
#include "bench/zmodem_phase.h"
#include "comms/status.h"
#include "transfer/tests/interop_peers.h"
#include "transfer/zmodem_protocol.h"
#include "transfer/zmodem_receiver.h"

namespace {

namespace fs = std::filesystem;
using namespace bench;

// sz -> rz, the two joined straight.
Result directPair(const fs::path& source, const std::vector<std::string>& names) {
    return lrzszPair(source, names, 0, {}, {});
}

// sz -> rz with rz's answers through a relay that watches for the ZRPOS
// and ZRINITs around the data phase; sz's data goes straight to rz, so
// watching costs the pair nothing where it matters.
Result watchedPair(const fs::path& source, const std::vector<std::string>& names) {
    PhaseWatch watch(transfer::ZRPOS, transfer::ZRINIT);
    Result r = lrzszPair(source, names, 0, {}, [&watch](uint8_t* data, size_t count) { watch.see(data, count); });
    r.dataSeconds = watch.dataSeconds();
    r.ok = r.ok && watch.complete();
    return r;
}

Result toOurReceiver(const fs::path& source, const std::vector<std::string>& names) {
    const fs::path target = makeDir("ours");
    const fs::path old = fs::current_path();
    fs::current_path(target);
    pid_t pid = -1;
    PhaseWatch watch(transfer::ZDATA, transfer::ZEOF);
    Result r;
    {
        auto far = transfer::interop::startOnSocket(withFiles({"sz", "-q", "-b"}, names), source, pid);
        OurSide ours(std::make_unique<WatchedLink>(std::move(far), watch, false));
        const double cpu = cpuNow();
        const auto start = std::chrono::steady_clock::now();
        transfer::receiveFiles(ours.link->transfer);
        const bool good = comms::commStatus == 0;
        r.ok = OurSide::waitFor(pid, &r.szCpuSeconds) && good;
        r.seconds = since(start);
        r.cpuSeconds = cpuNow() - cpu;
    }
    fs::current_path(old);
    r.dataSeconds = watch.dataSeconds();
    r.ok = r.ok && watch.complete() && sameFiles(source, target, names, true);
    fs::remove_all(target);
    return r;
}

Result fromOurTransmitter(const fs::path& source, const std::vector<std::string>& names) {
    const fs::path target = makeDir("rz");
    const fs::path old = fs::current_path();
    fs::current_path(source);
    pid_t pid = -1;
    PhaseWatch watch(transfer::ZDATA, transfer::ZEOF);
    Result r;
    {
        auto far = transfer::interop::startOnSocket({"rz", "-q", "-b"}, target, pid);
        OurSide ours(std::make_unique<WatchedLink>(std::move(far), watch, true));
        const double cpu = cpuNow();
        const auto start = std::chrono::steady_clock::now();
        transfer::sendFiles(ours.link, "*.BIN");
        const bool good = comms::commStatus == 0;
        r.ok = OurSide::waitFor(pid, &r.rzCpuSeconds) && good;
        r.seconds = since(start);
        r.cpuSeconds = cpuNow() - cpu;
    }
    fs::current_path(old);
    r.dataSeconds = watch.dataSeconds();
    r.ok = r.ok && watch.complete() && sameFiles(source, target, names, false);
    fs::remove_all(target);
    return r;
}

// One figure of each round.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

template <typename Figure>
double medianOf(const std::vector<Result>& rounds, Figure figure) {
    std::vector<double> values;
    for (const Result& r : rounds) values.push_back(figure(r));
    return median(values);
}

bool allOk(const std::vector<Result>& rounds) {
    return std::all_of(rounds.begin(), rounds.end(), [](const Result& r) { return r.ok; });
}

// The rounds of one scenario, each transfer's results in round order.
struct Rounds {
    std::vector<Result> pair, watched, receive, transmit;
};

// The start of a line: the transfer, its speed and which time it is.
void printSpeed(const char* what, const char* phase, double megabytes, double seconds) {
    std::printf("  %-30s %8.2f MB/s %s", what, seconds > 0 ? megabytes / seconds : 0.0, phase);
}

// Pads after a phase name so that what follows lines up.
void column(const char* phase) { std::printf("%*s", int(11 - std::strlen(phase)), ""); }

void printPair(const Rounds& r, double megabytes) {
    printSpeed("sz -> rz", "whole", megabytes, medianOf(r.pair, [](const Result& x) { return x.seconds; }));
    column("whole");
    std::printf("                CPU s/MB: sz %.4f, rz %.4f%s\n",
                medianOf(r.pair, [](const Result& x) { return x.szCpuSeconds; }) / megabytes,
                medianOf(r.pair, [](const Result& x) { return x.rzCpuSeconds; }) / megabytes,
                allOk(r.pair) ? "" : "   FAILED");
    printSpeed("sz -> rz, watched", "whole", megabytes, medianOf(r.watched, [](const Result& x) { return x.seconds; }));
    std::printf("%s\n", allOk(r.watched) ? "" : "   FAILED");
    printSpeed("sz -> rz, watched", "data phase", megabytes,
               medianOf(r.watched, [](const Result& x) { return x.dataSeconds; }));
    std::printf("\n");
}

// Our transfer's two lines; `counterpart` picks lrzsz's program doing our
// side's job in the direct pair of the same round.
void printOurs(const char* what, const std::vector<Result>& ours, const Rounds& r, double megabytes,
               double Result::*counterpart, const char* counterpartName) {
    const bool compared = r.pair.size() == ours.size() && r.watched.size() == ours.size();
    std::vector<double> whole, data, theirs;
    for (size_t i = 0; compared && i < ours.size(); ++i) {
        whole.push_back(r.pair[i].seconds / ours[i].seconds);
        data.push_back(ours[i].dataSeconds > 0 ? r.watched[i].dataSeconds / ours[i].dataSeconds : 0);
        theirs.push_back(r.pair[i].*counterpart);
    }
    const double cpu = medianOf(ours, [](const Result& x) { return x.cpuSeconds; }) / megabytes;
    printSpeed(what, "whole", megabytes, medianOf(ours, [](const Result& x) { return x.seconds; }));
    column("whole");
    if (compared) {
        std::printf("   ratio %.3f   CPU s/MB: ours %.4f, %s %.4f", median(whole), cpu, counterpartName,
                    median(theirs) / megabytes);
    } else {
        std::printf("                CPU s/MB: ours %.4f", cpu);
    }
    std::printf("%s\n", allOk(ours) ? "" : "   FAILED");
    printSpeed(what, "data phase", megabytes, medianOf(ours, [](const Result& x) { return x.dataSeconds; }));
    if (compared) {
        column("data phase");
        std::printf("   ratio %.3f", median(data));
    }
    std::printf("\n");
}

std::string only = "all";
int rounds = 3;

void scenario(const char* title, size_t count, size_t size) {
    const fs::path source = makeDir("source");
    const std::vector<std::string> names = makeFiles(source, count, size);
    const double megabytes = double(count) * double(size) / 1e6;
    std::printf("%s (%.1f MB), median of %d round%s\n", title, megabytes, rounds, rounds == 1 ? "" : "s");
    std::fflush(stdout);
    Rounds r;
    for (int round = 0; round < rounds; ++round) {
        if (only == "all") {
            r.pair.push_back(directPair(source, names));
            r.watched.push_back(watchedPair(source, names));
        }
        if (only == "all" || only == "receive") r.receive.push_back(toOurReceiver(source, names));
        if (only == "all" || only == "transmit") r.transmit.push_back(fromOurTransmitter(source, names));
    }
    if (!r.pair.empty()) printPair(r, megabytes);
    if (!r.receive.empty()) printOurs("sz -> Tallyterm receiver", r.receive, r, megabytes, &Result::rzCpuSeconds, "rz");
    if (!r.transmit.empty()) {
        printOurs("Tallyterm transmitter -> rz", r.transmit, r, megabytes, &Result::szCpuSeconds, "sz");
    }
    fs::remove_all(source);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("TZ", "UTC", 1);
    const size_t mebibytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 16;
    const size_t small = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200;
    if (argc > 3) only = argv[3];
    if (argc > 4) rounds = std::max(1, std::atoi(argv[4]));
    if (only != "all" && only != "receive" && only != "transmit") {
        std::fprintf(stderr, "zmodem_bench: the third argument is all, receive or transmit\n");
        return 2;
    }
    std::printf("ZModem over a socket pair, lrzsz as the far end; ratio = the lrzsz pair's time / ours\n");
    char title[64];
    if (mebibytes > 0) {
        std::snprintf(title, sizeof title, "one file of %zu MiB", mebibytes);
        scenario(title, 1, mebibytes << 20);
    }
    if (small > 0) {
        std::snprintf(title, sizeof title, "%zu files of 4 KiB", small);
        scenario(title, small, 4096);
    }
    return 0;
}
