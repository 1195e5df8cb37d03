// ZModem throughput against lrzsz, every transfer over a socket pair: sz ->
// rz (the reference), sz -> Tallyterm's receiver, and Tallyterm's
// transmitter -> rz, for one large file and for many small ones. Prints MB/s,
// the ratio to the lrzsz pair, and the processor seconds of our side per MB.
//
//   zmodem_bench [MiB of the large file (16)] [number of 4 KiB files (200)]
//                [pair|receive|transmit: only that transfer, for a profiler]
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "comms/serial_line.h"
#include "pc/machine.h"
#include "pc/uart.h"
#include "transfer/transfer_link.h"
#include "transfer/zmodem_receiver.h"

// The socket-pair peers of the interop tests, built into this program.
#include "transfer/tests/interop_peers.cpp"

namespace {

namespace fs = std::filesystem;

struct Result {
    double seconds = 0;     // wall time until both ends were done
    double cpuSeconds = 0;  // processor time of this process (our side)
    bool ok = false;
};

double cpuNow() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

fs::path makeDir(const char* what) {
    std::string templ = std::string("/tmp/tlyt-bench-") + what + "-XXXXXX";
    return mkdtemp(templ.data());
}

// Files of random bytes named f0.bin, f1.bin, ...
std::vector<std::string> makeFiles(const fs::path& dir, size_t count, size_t size) {
    std::vector<std::string> names;
    uint64_t x = 88172645463325252ull;
    std::string data(size, '\0');
    for (size_t i = 0; i < count; ++i) {
        for (char& c : data) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            c = char(x);
        }
        names.push_back("f" + std::to_string(i) + ".bin");
        std::ofstream(dir / names.back(), std::ios::binary) << data;
    }
    return names;
}

bool sameFiles(const fs::path& a, const fs::path& b, const std::vector<std::string>& names, bool upper) {
    for (const std::string& name : names) {
        std::string other = name;
        if (upper)
            for (char& c : other) c = char(std::toupper(static_cast<unsigned char>(c)));
        std::ifstream fa(a / name, std::ios::binary), fb(b / other, std::ios::binary);
        std::ostringstream da, db;
        da << fa.rdbuf();
        db << fb.rdbuf();
        if (!fb || da.str() != db.str()) return false;
    }
    return true;
}

pid_t spawn(const std::vector<std::string>& argv, const fs::path& dir, int fd) {
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fd, 0);
        dup2(fd, 1);
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        freopen("/dev/null", "w", stderr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

bool exitedWell(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> withFiles(std::vector<std::string> argv, const std::vector<std::string>& names) {
    argv.insert(argv.end(), names.begin(), names.end());
    return argv;
}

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

// Tallyterm's side: COM1's UART on the socket to the lrzsz process, the line
// and a transfer opened as the program opens them.
struct OurSide {
    comms::SerialLine* line = nullptr;
    transfer::TransferLink* link = nullptr;

    explicit OurSide(std::unique_ptr<pc::SerialLink> far) {
        pc::resetMachine();
        comms::resetCommunications();
        pc::installUart(0x3F8, 4, pc::UartModel::U16550A, std::move(far));
        comms::startCommunications();
        transfer::transferStartup();
        line = comms::openLine(0, 115200);
        link = transfer::openTransferLink(line);
    }
    ~OurSide() {
        transfer::closeTransferLink(link);
        delete link;
        comms::closeLine(line);
        delete line;
        comms::resetCommunications();
        pc::resetMachine();
    }
    // Runs the machine until the peer has exited (its last bytes go out).
    static bool waitFor(pid_t pid) {
        int status = 0;
        while (!transfer::interop::hasExited(pid, status)) pc::idleWait(1000);
        return status == 0;
    }
};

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
