// The machine as a whole: facts the BIOS reports, the UARTs wired to the bus,
// host peripherals serviced at interrupt points, the idle wait, the command
// interpreter, and a reset for tests.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <poll.h>

#include "pc/uart.h"

namespace pc {

enum class MachineType { AT, PS2_MODEL_50 };

// BIOS model byte at FFFFEh and the INT 15h C0h system-configuration table
// (bytes: length low, length high, model, submodel, BIOS revision, feature 1..5).
void setMachineType(MachineType type);
uint8_t biosModelByte();
// False when the BIOS does not support the service.
bool systemConfiguration(uint8_t table[10]);
// Free conventional memory in bytes (a fixed, generous figure).
uint32_t freeMemory();
// The DOS environment: COMSPEC is the user's $SHELL when not set.
std::string environment(const char* name);

// A UART on the bus at `base` driving IRQ `irq` (-1: none). Replaces what
// was there. Returns the UART for tests.
Uart* installUart(uint16_t base, int irq, UartModel model, std::unique_ptr<SerialLink> link);
void removeUart(uint16_t base);
Uart* uartAt(uint16_t base);

// Something of the host's that needs servicing at interrupt points: the
// console (keys in, screen out), the speaker, ...
class Peripheral {
public:
    virtual ~Peripheral() = default;
    // Returns true when it did something (a key arrived, ...). `idle` is true
    // when the program is waiting with nothing to do.
    virtual bool service(bool idle) = 0;
    virtual void addPollFds(std::vector<pollfd>& fds) const { (void)fds; }
};
void addPeripheral(Peripheral* peripheral);  // not owned
void removePeripheral(Peripheral* peripheral);

// Interrupt points. A poll that came back empty (no key, no byte, same tick)
// is counted; after many in a row the machine waits in poll() on the keyboard
// and line descriptors for up to 10 ms, ending at once when one is ready or a
// paced line is due (or lets a manual clock advance). Any real work resets
// the count.
enum class Activity { Poll, Work };
void machinePoint(Activity activity);
// Wait up to `micros` for something to happen, servicing devices (used by
// idle waits and timed delays).
void idleWait(uint32_t micros);
// Whether the last wait ended with a descriptor ready (always true where the
// machine does not poll, as on a manual clock). After a wait that found none
// there is nothing new to read, so the idle service that follows need not try.
bool waitFoundDescriptorReady();
// Sleep about `micros` of machine time without spinning, servicing devices
// and delivering interrupts meanwhile.
void delayMicros(uint64_t micros);
// The program waits on a device with the interrupt flag clear, so nothing
// but time can bring what it waits for: sleep until machine time `until`
// (machineMicros(), at most 10 ms at once) without servicing anything; a
// manual clock is let advance instead.
void sleepUntil(uint64_t until);

// Runs the DOS command interpreter with the user's terminal (host/'s console
// hands the terminal over and takes it back).
class CommandInterpreter {
public:
    virtual ~CommandInterpreter() = default;
    // Runs `program` interactively; returns its exit status or -1.
    virtual int run(const std::string& program) = 0;
};
void setCommandInterpreter(CommandInterpreter* interpreter);  // not owned
// Runs COMSPEC; -1 when it cannot be started.
int runCommandInterpreter();

// Everything back to power-on: bus, vectors, controllers, UARTs, keyboard,
// video, speaker, DOS handles, peripherals; a RealClock. For tests.
void resetMachine();

}  // namespace pc
