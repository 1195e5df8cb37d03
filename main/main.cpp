// Tallyterm's start: the host's devices are wired into the PC, then the
// program runs. Until the program itself exists this only says so.
#include <cstdio>

#include "host/machine_setup.h"

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    host::setUpMachine();
    std::puts("Tallyterm: the terminal program is not built yet; the PC it runs on is.");
    host::tearDownMachine();
    return 0;
}
