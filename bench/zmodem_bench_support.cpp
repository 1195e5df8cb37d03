#include "bench/zmodem_bench_support.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "comms/port_ops.h"
#include "pc/machine.h"
#include "pc/uart.h"
#include "transfer/tests/interop_peers.h"

namespace bench {

namespace fs = std::filesystem;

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

bool OurSide::waitFor(pid_t pid) {
    int status = 0;
    while (!transfer::interop::hasExited(pid, status)) pc::idleWait(1000);
    return status == 0;
}

}  // namespace bench
