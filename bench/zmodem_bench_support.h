// What the ZModem benchmarks share: files of random bytes, lrzsz processes on
// socket pairs, and Tallyterm's side of a transfer on COM1, opened as the
// program opens it.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "comms/serial_line.h"
#include "pc/serial_link.h"
#include "transfer/transfer_link.h"

namespace bench {

struct Result {
    double seconds = 0;     // wall time until both ends were done
    double cpuSeconds = 0;  // processor time of this process (our side)
    bool ok = false;
};

// Processor seconds this process has used.
double cpuNow();
double since(std::chrono::steady_clock::time_point start);
// A new folder under /tmp named after `what`.
std::filesystem::path makeDir(const char* what);
// `count` files of `size` random bytes named f0.bin, f1.bin, ...
std::vector<std::string> makeFiles(const std::filesystem::path& dir, size_t count, size_t size);
// True when every file named is in both folders with the same bytes; `upper`:
// the copy in `b` has its name in upper case.
bool sameFiles(const std::filesystem::path& a, const std::filesystem::path& b, const std::vector<std::string>& names,
               bool upper);
// Starts `argv` in `dir` with `fd` as its standard input and output.
pid_t spawn(const std::vector<std::string>& argv, const std::filesystem::path& dir, int fd);
// Waits for `pid`; true when it exited with 0.
bool exitedWell(pid_t pid);
std::vector<std::string> withFiles(std::vector<std::string> argv, const std::vector<std::string>& names);

// Tallyterm's side: COM1's UART on `far`, the line and a transfer opened as
// the program opens them.
struct OurSide {
    comms::SerialLine* line = nullptr;
    transfer::TransferLink* link = nullptr;

    explicit OurSide(std::unique_ptr<pc::SerialLink> far);
    ~OurSide();
    OurSide(const OurSide&) = delete;
    OurSide& operator=(const OurSide&) = delete;
    // Runs the machine until the peer has exited (its last bytes go out).
    static bool waitFor(pid_t pid);
};

}  // namespace bench
