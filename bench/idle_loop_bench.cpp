// An idle machine loop, as the program's terminal loop is when nothing
// happens: ask for a key and read a UART's line status, over and over, for
// the given number of seconds (10 by default). The COM ports are wired from
// the environment as the program's are. bench/idle_cpu.sh measures it.
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "host/machine_setup.h"
#include "pc/bus.h"
#include "pc/keyboard.h"

int main(int argc, char** argv) {
    double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    host::setUpMachine();
    auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    unsigned long passes = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (pc::keyboard::keyReady()) pc::keyboard::readKey();
        pc::inb(0x3FD);
        ++passes;
    }
    host::tearDownMachine();
    std::printf("%lu passes in %.1f s\n", passes, seconds);
    return 0;
}
