#include "bench/zmodem_bench_support.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "comms/port_ops.h"
#include "pc/machine.h"
#include "pc/uart.h"
#include "transfer/tests/interop_peers.h"

namespace bench {

namespace fs = std::filesystem;

namespace {

double secondsOf(const rusage& usage) {
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Waits for `pid` (or only looks, with WNOHANG in `options`); true once it
// has ended, `status` then holding its exit code (-1: ended by a signal).
bool reaped(pid_t pid, int options, int& status, double* cpuSeconds) {
    if (pid <= 0) return false;  // no process: never wait for others
    int raw = 0;
    rusage usage{};
    if (wait4(pid, &raw, options, &usage) != pid) return false;
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (cpuSeconds != nullptr) *cpuSeconds = secondsOf(usage);
    return true;
}

// Copies `from` to `to` until `from` ends, showing each piece to `hook`.
void relay(int from, int to, const RelayHook& hook) {
    std::vector<uint8_t> buffer(16 * 1024);  // part of what the line holds: kept small
    for (;;) {
        const ssize_t n = read(from, buffer.data(), buffer.size());
        if (n <= 0) break;
        hook(buffer.data(), size_t(n));
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = send(to, buffer.data() + done, size_t(n - done), MSG_NOSIGNAL);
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

}  // namespace

double cpuNow() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return secondsOf(usage);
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

pid_t spawn(const std::vector<std::string>& argv, const fs::path& dir, int in, int out) {
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in, 0);
        dup2(out, 1);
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

bool exitedWell(pid_t pid, double* cpuSeconds) {
    int status = -1;
    return reaped(pid, 0, status, cpuSeconds) && status == 0;
}

std::vector<std::string> withFiles(std::vector<std::string> argv, const std::vector<std::string>& names) {
    argv.insert(argv.end(), names.begin(), names.end());
    return argv;
}

namespace {

// One way of the line between sz and rz: a socket pair from the writing
// program to the reading one or, with a hook, two pairs and a relay in this
// process between them. Either way it holds `lineBytes`.
class Channel {
public:
    Channel(int lineBytes, const RelayHook& hook) : hook_(hook) {
        int near[2];
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, near);
        writer_ = near[0];
        reader_ = near[1];
        if (!hook_) {
            if (lineBytes > 0) transfer::interop::limitSendBuffers({writer_, reader_}, lineBytes);
            return;
        }
        int far[2];
        socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, far);
        relayIn_ = near[1];
        relayOut_ = far[0];
        reader_ = far[1];
        if (lineBytes == 0) {
            socklen_t length = sizeof lineBytes;
            getsockopt(writer_, SOL_SOCKET, SO_SNDBUF, &lineBytes, &length);
        }
        // The two pairs together hold what one would.
        transfer::interop::limitSendBuffers({writer_, relayIn_, relayOut_, reader_}, lineBytes / 2);
    }
    ~Channel() {
        if (relay_.joinable()) relay_.join();
        for (int fd : {relayIn_, relayOut_}) {
            if (fd >= 0) close(fd);
        }
    }
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    int writer() const { return writer_; }
    int reader() const { return reader_; }
    // Once both programs have their ends: this process lets go of them and
    // the relay starts.
    void run() {
        close(writer_);
        close(reader_);
        if (hook_) relay_ = std::thread(relay, relayIn_, relayOut_, std::cref(hook_));
    }

private:
    const RelayHook& hook_;
    int writer_ = -1, reader_ = -1;
    int relayIn_ = -1, relayOut_ = -1;
    std::thread relay_;
};

}  // namespace

Result lrzszPair(const fs::path& source, const std::vector<std::string>& names, int lineBytes,
                 const RelayHook& forward, const RelayHook& back) {
    const fs::path target = makeDir("rz");
    Result r;
    {
        Channel toRz(lineBytes, forward), toSz(lineBytes, back);
        const auto start = std::chrono::steady_clock::now();
        const pid_t sz = spawn(withFiles({"sz", "-q", "-b"}, names), source, toSz.reader(), toRz.writer());
        const pid_t rz = spawn({"rz", "-q", "-b"}, target, toRz.reader(), toSz.writer());
        toRz.run();
        toSz.run();
        r.ok = exitedWell(sz, &r.szCpuSeconds) & exitedWell(rz, &r.rzCpuSeconds);
        r.seconds = since(start);
    }
    r.ok = r.ok && sameFiles(source, target, names, false);
    fs::remove_all(target);
    return r;
}

OurSide::OurSide(std::unique_ptr<pc::SerialLink> far) {
    pc::resetMachine();
    comms::resetCommunications();
    pc::installUart(0x3F8, 4, pc::UartModel::U16550A, std::move(far));
    comms::startCommunications();
    transfer::transferStartup();
    line = comms::openLine(0, 115200);
    link = transfer::openTransferLink(line);
}

OurSide::~OurSide() {
    transfer::closeTransferLink(link);
    delete link;
    comms::closeLine(line);
    delete line;
    comms::resetCommunications();
    pc::resetMachine();
}

bool OurSide::waitFor(pid_t pid, double* cpuSeconds) {
    if (pid <= 0) return false;
    int status = -1;
    while (!reaped(pid, WNOHANG, status, cpuSeconds)) pc::idleWait(1000);
    return status == 0;
}

}  // namespace bench
