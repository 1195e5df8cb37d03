// What the ZModem benchmarks share: files of random bytes, lrzsz processes on
// socket pairs, and Tallyterm's side of a transfer on COM1, opened as the
// program opens it.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comms/serial_line.h"
#include "pc/serial_link.h"
#include "transfer/transfer_link.h"

namespace bench {

struct Result {
    double seconds = 0;      // wall time until both ends were done
    double dataSeconds = 0;  // the data phase, first ZDATA to last ZEOF (0: not timed)
    double cpuSeconds = 0;   // processor time of this process (our side)
    double szCpuSeconds = 0;  // processor time of sz, when it took part
    double rzCpuSeconds = 0;  // processor time of rz, when it took part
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
// Starts `argv` in `dir` with `in` and `out` as its standard input and output.
pid_t spawn(const std::vector<std::string>& argv, const std::filesystem::path& dir, int in, int out);
// Waits for `pid`; true when it exited with 0. `cpuSeconds`, when given,
// receives the processor time it used.
bool exitedWell(pid_t pid, double* cpuSeconds = nullptr);
std::vector<std::string> withFiles(std::vector<std::string> argv, const std::vector<std::string>& names);

// What a relay does with each piece of a stream before passing it on.
using RelayHook = std::function<void(uint8_t* data, size_t count)>;
// sz sends `names` from `source` to rz. Each way of the line holds
// `lineBytes` (0: what a socket pair holds) and runs straight from one to the
// other or, where a hook is given (`forward`: sz to rz, `back`: rz to sz),
// through a relay in this process that shows every piece to the hook before
// passing it on. The result is ok when both exited well and rz has the files.
Result lrzszPair(const std::filesystem::path& source, const std::vector<std::string>& names, int lineBytes,
                 const RelayHook& forward, const RelayHook& back);

// Tallyterm's side: COM1's UART on `far`, the line and a transfer opened as
// the program opens them.
struct OurSide {
    comms::SerialLine* line = nullptr;
    transfer::TransferLink* link = nullptr;

    explicit OurSide(std::unique_ptr<pc::SerialLink> far);
    ~OurSide();
    OurSide(const OurSide&) = delete;
    OurSide& operator=(const OurSide&) = delete;
    // Runs the machine until the peer has exited (its last bytes go out);
    // true when it exited with 0. `cpuSeconds`, when given, receives the
    // processor time it used.
    static bool waitFor(pid_t pid, double* cpuSeconds = nullptr);
};

}  // namespace bench
