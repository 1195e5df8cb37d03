// One headless PC for every test, benchmark and fuzz target: the machine at
// power-on on a manual clock that moves on by itself whenever the program
// waits, serial ports on in-memory cables whose far ends the caller plays,
// and a temporary current directory for the files the program writes.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "pc/clock.h"
#include "pc/memory_link.h"
#include "pc/uart.h"

namespace testsupport {

// Base addresses and interrupt lines of COM1..COM4.
constexpr uint16_t COM_BASES[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
constexpr int COM_IRQS[4] = {4, 3, 4, 3};

// The far end of a null-modem cable to a host that is there: CTS, DSR and DCD up.
constexpr pc::ModemLines HOST_LINES{true, true, false, true};

class HeadlessMachine {
public:
    // The machine at power-on; every idle wait advances the clock by
    // `idleStepMicros` (0: the clock stands still until moved).
    explicit HeadlessMachine(uint32_t idleStepMicros = 1000);
    // Back to power-on, with the real clock.
    ~HeadlessMachine();
    HeadlessMachine(const HeadlessMachine&) = delete;
    HeadlessMachine& operator=(const HeadlessMachine&) = delete;

    pc::ManualClock clock;
};

// A UART at `base` driving `irq` on an in-memory cable; the far end is returned.
std::shared_ptr<pc::MemoryFarEnd> installCable(uint16_t base, int irq, pc::ModemLines lines = HOST_LINES,
                                               pc::UartModel model = pc::UartModel::U16550A);
// The same at COM(index + 1)'s address and interrupt line.
std::shared_ptr<pc::MemoryFarEnd> comCable(int index, pc::ModemLines lines = HOST_LINES,
                                           pc::UartModel model = pc::UartModel::U16550A);

// Lets the machine run `points` busy interrupt points: the UARTs move bytes
// and raise their interrupts.
void runMachine(int points);
// Runs the machine until the far end's bytes have all gone towards the
// program, then a little more so that the program's output reaches it.
void settle(const pc::MemoryFarEnd& far);

// A fresh directory under $TMPDIR (or /tmp), made the current directory;
// the previous one is current again and the directory is removed when this
// ends.
class TemporaryDirectory {
public:
    explicit TemporaryDirectory(const char* purpose = "test");
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::string& path() const { return path_; }
    bool made() const { return !path_.empty(); }

private:
    std::string path_;
    std::string previous_;
};

}  // namespace testsupport
