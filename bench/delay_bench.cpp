// Wall time and processor time of the toolkit's millisecond delay on the
// machine's real clock: delayMs(1000) must last one second and leave the
// core idle, and a beep must last its 70 ms.
#include <chrono>
#include <cstdio>
#include <ctime>

#include "pc/machine.h"
#include "ui/status.h"

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

template <class Body>
void measure(const char* what, int runs, Body body) {
    for (int i = 0; i < runs; ++i) {
        auto wallStart = std::chrono::steady_clock::now();
        double cpuStart = cpuSeconds();
        body();
        double cpu = cpuSeconds() - cpuStart;
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        std::printf("%-16s run %d: wall %8.3f ms, cpu %7.3f ms (%.2f%% of a core)\n", what, i + 1, wall * 1e3,
                    cpu * 1e3, 100.0 * cpu / wall);
    }
}

}  // namespace

int main() {
    pc::resetMachine();  // the real clock, no devices
    measure("delayMs(1000)", 3, [] { ui::delayMs(1000); });
    measure("delayMs(35)", 3, [] { ui::delayMs(35); });
    measure("beep(1)", 3, [] { ui::beep(1); });
    return 0;
}
