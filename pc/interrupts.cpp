// The interrupt flag, the vector table and the master/slave 8259 pair.
#include "pc/interrupts.h"

#include <array>
#include <bit>

#include "pc/bus.h"

namespace pc {

namespace {

constexpr CpuFlags INTERRUPT_FLAG = 0x0200;
constexpr CpuFlags ALWAYS_SET = 0x0002;  // bit 1 of the flags reads 1
constexpr int MASTER = 0;
constexpr int SLAVE = 1;
constexpr int LEVELS = 8;  // inputs of one controller
constexpr int CASCADE_LEVEL = 2;
constexpr int REDIRECTED_IRQ = 9;  // where a card's IRQ 2 line arrives on an AT
constexpr int IRQ_LINES = 2 * LEVELS;

// The vectors of the two controllers' levels as the BIOS programs them, and
// the two the BIOS's IRQ 9 redirection joins.
constexpr uint8_t MASTER_VECTORS = 0x08, SLAVE_VECTORS = 0x70;
constexpr uint8_t IRQ2_VECTOR = MASTER_VECTORS + CASCADE_LEVEL;
constexpr uint8_t IRQ9_VECTOR = SLAVE_VECTORS + (REDIRECTED_IRQ - LEVELS);
// Power-on masks: timer, keyboard, cascade and floppy disk unmasked at the
// master; IRQ 9 and the hard disk at the slave.
constexpr uint8_t MASTER_POWER_ON_MASK = 0xB8, SLAVE_POWER_ON_MASK = 0xBD;
constexpr uint8_t ALL_MASKED = 0xFF;

// A controller's two ports: commands at offset 0; the mask, and the
// initialisation words after ICW1, at offset 1.
constexpr uint16_t DATA_PORT = 1;
// On the command port bit 4 marks ICW1, bit 3 (without bit 4) OCW3, and
// anything else is OCW2.
constexpr uint8_t ICW1 = 0x10, ICW1_WANTS_ICW4 = 0x01, ICW1_SINGLE = 0x02;
constexpr uint8_t ICW2_VECTOR_BASE = 0xF8;  // the low three bits come from the level
constexpr uint8_t ICW4_AUTO_EOI = 0x02;
constexpr uint8_t OCW3 = 0x08, OCW3_READ_IN_SERVICE = 0x01, OCW3_READ_REGISTER = 0x02, OCW3_POLL = 0x04,
                  OCW3_SPECIAL_MASK = 0x20, OCW3_SET_SPECIAL_MASK = 0x40;
// OCW2: the command in bits 5-7, a level in bits 0-2.
constexpr int OCW2_COMMAND_SHIFT = 5;
enum Ocw2Command {
    CLEAR_ROTATE_ON_AUTO_EOI = 0,
    NON_SPECIFIC_EOI = 1,
    SPECIFIC_EOI = 3,
    SET_ROTATE_ON_AUTO_EOI = 4,
    ROTATE_ON_NON_SPECIFIC_EOI = 5,
    SET_PRIORITY = 6,
    ROTATE_ON_SPECIFIC_EOI = 7,
};
constexpr uint8_t LEVEL_BITS = 7;
constexpr uint8_t LOWEST_PRIORITY_AT_RESET = 7;
constexpr uint8_t POLL_REQUEST = 0x80;  // the poll reply's bit: a level is being served

// One 8259 as far as a PC uses it: edge-triggered requests, fully nested
// priorities with rotation, the mask, normal or automatic end of interrupt,
// special mask mode and the poll command.
struct Controller {
    uint8_t requests = 0;       // IRR
    uint8_t inService = 0;      // ISR
    uint8_t mask = ALL_MASKED;  // IMR
    uint8_t lines = 0;          // input levels, for edge detection
    uint8_t vectorBase = 0;
    uint8_t lowest = LOWEST_PRIORITY_AT_RESET;  // the level with the lowest priority
    bool readInService = false;
    bool pollNext = false;
    bool specialMask = false;
    bool autoEoi = false;
    bool rotateOnAutoEoi = false;
    // Initialisation: which command word the data port expects next.
    enum class Expecting { Mask, Icw2, Icw3, Icw4 } expecting = Expecting::Mask;
    bool wantsIcw4 = false;
    bool single = false;
};

// The machine's power-on state, as the BIOS leaves it: master vectors at
// 08h with timer, keyboard, cascade and floppy disk unmasked; slave vectors
// at 70h with IRQ 9 (the AT's IRQ 2) and the hard disk unmasked.
constexpr Controller poweredOn(int index) {
    Controller c;
    c.vectorBase = index == MASTER ? MASTER_VECTORS : SLAVE_VECTORS;
    c.mask = index == MASTER ? MASTER_POWER_ON_MASK : SLAVE_POWER_ON_MASK;
    return c;
}

Controller controllers[2] = {poweredOn(MASTER), poweredOn(SLAVE)};

// Position of `level` in the priority order (0 is served first).
int rank(const Controller& c, int level) { return (level - c.lowest - 1) & LEVEL_BITS; }

// The level in `bits` with the highest priority, or -1: the bits turned so
// that the level served first comes first, and the first one set.
int highestOf(const Controller& c, uint8_t bits) {
    if (!bits) return -1;
    const int first = (c.lowest + 1) & LEVEL_BITS;
    return (first + std::countr_zero(std::rotr(bits, first))) & LEVEL_BITS;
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

// A rising edge on `bit` of `c`: a request, unless one is already waiting.
void risingEdge(Controller& c, uint8_t bit) {
    c.lines |= bit;
    if (c.requests & bit) return;
    c.requests |= bit;
    updateDeliverable();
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
    int level = value & LEVEL_BITS;
    switch (value >> OCW2_COMMAND_SHIFT) {
    case NON_SPECIFIC_EOI: endOfInterrupt(c, -1); break;
    case SPECIFIC_EOI: endOfInterrupt(c, level); break;
    case ROTATE_ON_NON_SPECIFIC_EOI: {
        int ended = endOfInterrupt(c, -1);
        if (ended >= 0) c.lowest = static_cast<uint8_t>(ended);
        break;
    }
    case ROTATE_ON_SPECIFIC_EOI:
        endOfInterrupt(c, level);
        c.lowest = static_cast<uint8_t>(level);
        break;
    case SET_PRIORITY: c.lowest = static_cast<uint8_t>(level); break;
    case SET_ROTATE_ON_AUTO_EOI: c.rotateOnAutoEoi = true; break;
    case CLEAR_ROTATE_ON_AUTO_EOI: c.rotateOnAutoEoi = false; break;
    default: break;  // no operation
    }
}

// OCW3: which register the command port reads, poll, special mask mode.
void operationCommand3(Controller& c, uint8_t value) {
    if (value & OCW3_POLL) c.pollNext = true;
    if (value & OCW3_READ_REGISTER) c.readInService = value & OCW3_READ_IN_SERVICE;
    if (value & OCW3_SET_SPECIAL_MASK) c.specialMask = value & OCW3_SPECIAL_MASK;
}

// ICW1 starts initialisation: mask cleared, priorities back to normal,
// requests forgotten (a line must rise again to be seen).
void initialisationCommand1(Controller& c, uint8_t value) {
    c.requests = 0;
    c.inService = 0;
    c.mask = 0;
    c.lowest = LOWEST_PRIORITY_AT_RESET;
    c.readInService = false;
    c.pollNext = false;
    c.specialMask = false;
    c.autoEoi = false;
    c.rotateOnAutoEoi = false;
    c.wantsIcw4 = value & ICW1_WANTS_ICW4;
    c.single = value & ICW1_SINGLE;
    c.expecting = Controller::Expecting::Icw2;
}

void writeDataPort(Controller& c, uint8_t value) {
    using Expecting = Controller::Expecting;
    const Expecting afterCascade = c.wantsIcw4 ? Expecting::Icw4 : Expecting::Mask;
    switch (c.expecting) {
    case Expecting::Icw2:
        c.vectorBase = value & ICW2_VECTOR_BASE;
        c.expecting = c.single ? afterCascade : Expecting::Icw3;
        break;
    case Expecting::Icw3:  // cascade wiring: fixed on a PC
        c.expecting = afterCascade;
        break;
    case Expecting::Icw4:
        c.autoEoi = value & ICW4_AUTO_EOI;
        c.expecting = Expecting::Mask;
        break;
    case Expecting::Mask:
        c.mask = value;
        break;
    }
}

class ControllerPorts : public IoDevice {
public:
    explicit ControllerPorts(int index) : index_(index) {}

    uint8_t read(uint16_t offset) override {
        Controller& c = controllers[index_];
        if (offset == DATA_PORT) return c.mask;
        if (c.pollNext) {  // the poll command: acknowledge by reading
            c.pollNext = false;
            int level = levelToServe(c, c.requests);
            if (level < 0) return 0;
            acknowledge(c, level);
            updateDeliverable();
            return static_cast<uint8_t>(POLL_REQUEST | level);
        }
        if (c.readInService) return c.inService;
        return index_ == MASTER ? masterRequests() : c.requests;
    }

    void write(uint16_t offset, uint8_t value) override {
        Controller& c = controllers[index_];
        if (offset == DATA_PORT) {
            writeDataPort(c, value);
        } else if (value & ICW1) {
            initialisationCommand1(c, value);
        } else if (value & OCW3) {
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
    for (int i = 0; i < LEVELS; ++i) {
        table[MASTER_VECTORS + i] = unexpectedMasterInterrupt;
        table[SLAVE_VECTORS + i] = unexpectedSlaveInterrupt;
    }
    table[IRQ9_VECTOR] = redirectIrq9;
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
    if (InterruptHandler handler = vectors[IRQ2_VECTOR]) handler();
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
    if (irq == CASCADE_LEVEL) irq = REDIRECTED_IRQ;
    if (irq < 0 || irq >= IRQ_LINES) return;
    Controller& c = controllers[irq / LEVELS];
    uint8_t bit = static_cast<uint8_t>(1 << (irq & LEVEL_BITS));
    if (!level) {
        c.lines &= static_cast<uint8_t>(~bit);
        return;  // a falling edge requests nothing
    }
    if (!(c.lines & bit)) risingEdge(c, bit);
}

void pulseIrqLine(int irq) {
    if (irq == CASCADE_LEVEL) irq = REDIRECTED_IRQ;
    if (irq < 0 || irq >= IRQ_LINES) return;
    risingEdge(controllers[irq / LEVELS], static_cast<uint8_t>(1 << (irq & LEVEL_BITS)));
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
