// The interrupt flag, the vector table and the master/slave 8259 pair.
#include "pc/interrupts.h"

#include <array>

#include "pc/bus.h"

namespace pc {

namespace {

constexpr CpuFlags INTERRUPT_FLAG = 0x0200;
constexpr CpuFlags ALWAYS_SET = 0x0002;  // bit 1 of the flags reads 1
constexpr int MASTER = 0;
constexpr int SLAVE = 1;
constexpr int CASCADE_LEVEL = 2;

// One 8259 as far as a PC uses it: edge-triggered requests, fully nested
// priorities with rotation, the mask, normal or automatic end of interrupt,
// special mask mode and the poll command.
struct Controller {
    uint8_t requests = 0;   // IRR
    uint8_t inService = 0;  // ISR
    uint8_t mask = 0xFF;    // IMR
    uint8_t lines = 0;      // input levels, for edge detection
    uint8_t vectorBase = 0;
    uint8_t lowest = 7;  // the level with the lowest priority
    bool readInService = false;
    bool pollNext = false;
    bool specialMask = false;
    bool autoEoi = false;
    bool rotateOnAutoEoi = false;
    // Initialisation: which command word the odd port expects next (0: the mask).
    int expecting = 0;
    bool wantsIcw4 = false;
    bool single = false;
};

// The machine's power-on state, as the BIOS leaves it: master vectors at
// 08h with timer, keyboard, cascade and floppy disk unmasked; slave vectors
// at 70h with IRQ 9 (the AT's IRQ 2) and the hard disk unmasked.
constexpr Controller poweredOn(int index) {
    Controller c;
    c.vectorBase = index == MASTER ? 0x08 : 0x70;
    c.mask = index == MASTER ? 0xB8 : 0xBD;
    return c;
}

Controller controllers[2] = {poweredOn(MASTER), poweredOn(SLAVE)};

// Position of `level` in the priority order (0 is served first).
int rank(const Controller& c, int level) { return (level - c.lowest - 1) & 7; }

// The level in `bits` with the highest priority, or -1.
int highestOf(const Controller& c, uint8_t bits) {
    for (int i = 1; i <= 8; ++i) {
        int level = (c.lowest + i) & 7;
        if (bits & (1 << level)) return level;
    }
    return -1;
}

// The level the controller would interrupt for given its inputs, or -1:
// unmasked, and above everything in service that may block it.
int levelToServe(const Controller& c, uint8_t requests) {
    uint8_t candidates = requests & static_cast<uint8_t>(~c.mask);
    uint8_t blocking = c.inService;
    if (c.specialMask) {
        candidates &= static_cast<uint8_t>(~c.inService);
        blocking &= static_cast<uint8_t>(~c.mask);
    }
    int level = highestOf(c, candidates);
    if (level < 0) return -1;
    int busy = highestOf(c, blocking);
    if (busy >= 0 && rank(c, level) >= rank(c, busy)) return -1;
    return level;
}

// The master's requests with the slave's output on the cascade input.
uint8_t masterRequests() {
    bool slaveOutput = levelToServe(controllers[SLAVE], controllers[SLAVE].requests) >= 0;
    return static_cast<uint8_t>(controllers[MASTER].requests | (slaveOutput ? 1 << CASCADE_LEVEL : 0));
}

void updateDeliverable() {
    const Controller& master = controllers[MASTER];
    const Controller& slave = controllers[SLAVE];
    if (!(master.requests & ~master.mask) && !(slave.requests & ~slave.mask)) {
        detail::deliverable = false;  // the common case: nothing unmasked is pending
        return;
    }
    detail::deliverable = levelToServe(master, masterRequests()) >= 0;
}

// The CPU acknowledges `level` at `c`.
void acknowledge(Controller& c, int level) {
    uint8_t bit = static_cast<uint8_t>(1 << level);
    c.requests &= static_cast<uint8_t>(~bit);
    if (!c.autoEoi) {
        c.inService |= bit;
    } else if (c.rotateOnAutoEoi) {
        c.lowest = static_cast<uint8_t>(level);
    }
}

// The interrupt-acknowledge cycle: the vector of the request being served.
uint8_t acknowledgeRequest() {
    Controller& master = controllers[MASTER];
    int level = levelToServe(master, masterRequests());
    acknowledge(master, level);
    if (level != CASCADE_LEVEL) return static_cast<uint8_t>(master.vectorBase + level);
    Controller& slave = controllers[SLAVE];
    int slaveLevel = levelToServe(slave, slave.requests);
    acknowledge(slave, slaveLevel);
    return static_cast<uint8_t>(slave.vectorBase + slaveLevel);
}

// Ends the service of `level` (-1: the highest in service); returns the level ended.
int endOfInterrupt(Controller& c, int level) {
    if (level < 0) level = highestOf(c, c.inService);
    if (level >= 0) c.inService &= static_cast<uint8_t>(~(1 << level));
    return level;
}

// OCW2 on the command port: end of interrupt and priority rotation.
void operationCommand2(Controller& c, uint8_t value) {
    int level = value & 7;
    switch (value >> 5) {
    case 1: endOfInterrupt(c, -1); break;                   // non-specific EOI
    case 3: endOfInterrupt(c, level); break;                // specific EOI
    case 5: {                                               // rotate on non-specific EOI
        int ended = endOfInterrupt(c, -1);
        if (ended >= 0) c.lowest = static_cast<uint8_t>(ended);
        break;
    }
    case 7:                                                 // rotate on specific EOI
        endOfInterrupt(c, level);
        c.lowest = static_cast<uint8_t>(level);
        break;
    case 6: c.lowest = static_cast<uint8_t>(level); break;  // set priority
    case 4: c.rotateOnAutoEoi = true; break;
    case 0: c.rotateOnAutoEoi = false; break;
    default: break;                                         // no operation
    }
}

// OCW3: which register the command port reads, poll, special mask mode.
void operationCommand3(Controller& c, uint8_t value) {
    if (value & 0x04) c.pollNext = true;
    if (value & 0x02) c.readInService = value & 0x01;
    if (value & 0x40) c.specialMask = value & 0x20;
}

// ICW1 starts initialisation: mask cleared, priorities back to normal,
// requests forgotten (a line must rise again to be seen).
void initialisationCommand1(Controller& c, uint8_t value) {
    c.requests = 0;
    c.inService = 0;
    c.mask = 0;
    c.lowest = 7;
    c.readInService = false;
    c.pollNext = false;
    c.specialMask = false;
    c.autoEoi = false;
    c.rotateOnAutoEoi = false;
    c.wantsIcw4 = value & 0x01;
    c.single = value & 0x02;
    c.expecting = 2;
}

void writeDataPort(Controller& c, uint8_t value) {
    switch (c.expecting) {
    case 2:
        c.vectorBase = value & 0xF8;
        c.expecting = c.single ? (c.wantsIcw4 ? 4 : 0) : 3;
        break;
    case 3:  // cascade wiring: fixed on a PC
        c.expecting = c.wantsIcw4 ? 4 : 0;
        break;
    case 4:
        c.autoEoi = value & 0x02;
        c.expecting = 0;
        break;
    default:
        c.mask = value;
        break;
    }
}

class ControllerPorts : public IoDevice {
public:
    explicit ControllerPorts(int index) : index_(index) {}

    uint8_t read(uint16_t offset) override {
        Controller& c = controllers[index_];
        if (offset == 1) return c.mask;
        if (c.pollNext) {  // the poll command: acknowledge by reading
            c.pollNext = false;
            int level = levelToServe(c, c.requests);
            if (level < 0) return 0;
            acknowledge(c, level);
            updateDeliverable();
            return static_cast<uint8_t>(0x80 | level);
        }
        if (c.readInService) return c.inService;
        return index_ == MASTER ? masterRequests() : c.requests;
    }

    void write(uint16_t offset, uint8_t value) override {
        Controller& c = controllers[index_];
        if (offset == 1) {
            writeDataPort(c, value);
        } else if (value & 0x10) {
            initialisationCommand1(c, value);
        } else if (value & 0x08) {
            operationCommand3(c, value);
        } else {
            operationCommand2(c, value);
        }
        updateDeliverable();
    }

private:
    int index_;
};

// The BIOS's handlers for hardware interrupts nobody hooked, and its
// redirection of the AT's IRQ 9 to the IRQ 2 vector.
void unexpectedMasterInterrupt();
void unexpectedSlaveInterrupt();
void redirectIrq9();

constexpr std::array<InterruptHandler, 256> defaultVectors() {
    std::array<InterruptHandler, 256> table{};
    for (int i = 0; i < 8; ++i) {
        table[0x08 + i] = unexpectedMasterInterrupt;
        table[0x70 + i] = unexpectedSlaveInterrupt;
    }
    table[0x71] = redirectIrq9;
    return table;
}

std::array<InterruptHandler, 256> vectors = defaultVectors();

// End of interrupt, so the controllers do not stay blocked.
void unexpectedMasterInterrupt() {
    endOfInterrupt(controllers[MASTER], -1);
    updateDeliverable();
}

void unexpectedSlaveInterrupt() {
    endOfInterrupt(controllers[SLAVE], -1);
    endOfInterrupt(controllers[MASTER], -1);
    updateDeliverable();
}

// Vector 71h: acknowledge IRQ 9 at the slave and run the IRQ 2 handler
// (INT 0Ah), which ends the interrupt at the master.
void redirectIrq9() {
    endOfInterrupt(controllers[SLAVE], -1);
    updateDeliverable();
    if (InterruptHandler handler = vectors[0x0A]) handler();
}

}  // namespace

bool detail::interruptFlag = true;
bool detail::deliverable = false;

CpuFlags saveFlagsAndDisable() {
    CpuFlags flags = detail::interruptFlag ? ALWAYS_SET | INTERRUPT_FLAG : ALWAYS_SET;
    detail::interruptFlag = false;
    return flags;
}

void restoreFlags(CpuFlags flags) {
    detail::interruptFlag = flags & INTERRUPT_FLAG;
    if (detail::interruptFlag) deliverInterrupts();
}

void enableInterruptFlag() {
    detail::interruptFlag = true;
    deliverInterrupts();
}

InterruptHandler getVector(uint8_t vector) { return vectors[vector]; }
void setVector(uint8_t vector, InterruptHandler handler) { vectors[vector] = handler; }

void setIrqLine(int irq, bool level) {
    if (irq == CASCADE_LEVEL) irq = 9;
    if (irq < 0 || irq > 15) return;
    Controller& c = controllers[irq >> 3];
    uint8_t bit = static_cast<uint8_t>(1 << (irq & 7));
    if (!level) {
        c.lines &= static_cast<uint8_t>(~bit);
        return;  // a falling edge requests nothing
    }
    if (c.lines & bit) return;
    c.lines |= bit;
    if (c.requests & bit) return;
    c.requests |= bit;
    updateDeliverable();
}

bool deliverInterrupts() {
    bool ran = false;
    while (interruptDue()) {
        uint8_t vector = acknowledgeRequest();
        updateDeliverable();
        detail::interruptFlag = false;
        if (InterruptHandler handler = vectors[vector]) handler();
        detail::interruptFlag = true;  // IRET: the flags as they were on entry
        ran = true;
    }
    return ran;
}

void interruptPoint() { deliverInterrupts(); }

uint8_t picMask(int controller) { return controllers[controller & 1].mask; }
uint8_t picRequests(int controller) {
    return controller & 1 ? controllers[SLAVE].requests : masterRequests();
}
uint8_t picInService(int controller) { return controllers[controller & 1].inService; }

IoDevice& interruptControllerPorts(int controller) {
    static ControllerPorts master(MASTER);
    static ControllerPorts slave(SLAVE);
    return controller & 1 ? static_cast<IoDevice&>(slave) : master;
}

void resetInterrupts() {
    vectors = defaultVectors();
    for (int i = 0; i < 2; ++i) controllers[i] = poweredOn(i);
    detail::interruptFlag = true;
    updateDeliverable();
}

}  // namespace pc
