// The UART model. Registers (offset from the base):
//   REG_DATA     RBR (read) / THR (write), or DLL while LCR bit 7 (DLAB) is set
//   REG_IER      IER, or DLM while DLAB is set
//   REG_IIR_FCR  IIR (read) / FCR (write, 16550 and 16550A)
//   REG_LCR, REG_MCR, REG_LSR, REG_MSR, REG_SCRATCH (not on the 8250)
//
// The receiver holds one character, or sixteen on a 16550A with its FIFOs
// on; so does the transmitter before its shift register (the holding
// register, or the transmit FIFO). THRE means the holding register or the
// transmit FIFO is empty, and its interrupt comes when it has run empty.
//
// Unpaced (the default), the transmitter empties at once: a byte written to
// THR is on its way to the link, so THRE and TEMT are always set and the
// program never waits for the line. The THRE condition a write clears comes
// back when the UART is next looked at (any register access but another THR
// write, or an interrupt point), so a FIFO's worth written in a row costs one
// edge on the IRQ line. The receiver is refilled from the link only while it
// has room, so nothing is lost between the link and the program: at every
// interrupt point, and while the program drains a receiving FIFO (an empty
// one is found refilled when LSR is read, up to a burst of REFILL_BURST
// characters between two interrupt points), as a line with no speed of its
// own keeps delivering.
//
// Paced, the line takes the time the divisor latch and LCR say. A byte
// written to THR waits in the holding register or the transmit FIFO until
// the shift register is free, and reaches the link when its frame has been
// shifted out; THRE comes when the last waiting byte passes on to the shift
// register, TEMT when the shift register is empty too. On the receiving side
// one character at a time is taken from the link onto the line and enters
// the receiver when its frame is complete; the next follows at once while
// the link has more. The link is still read only while the receiver has room
// (a full receiver holds the line rather than overrun), and the character
// timeout comes after four character times without a character entering or
// leaving the FIFO, as on the chip. Both directions run on machine time
// (machineMicros()), so a manual clock drives them in tests, and the
// machine's idle wait ends when the line is next due (nextEvent()) instead
// of polling for it.
#include "pc/uart.h"

#include <algorithm>
#include <cstring>

#include "pc/clock.h"
#include "pc/interrupts.h"
#include "pc/machine.h"

namespace pc {

namespace {

// Register offsets from the base; the UART decodes three address lines.
constexpr uint16_t REG_DATA = 0, REG_IER = 1, REG_IIR_FCR = 2, REG_LCR = 3, REG_MCR = 4, REG_LSR = 5,
                   REG_MSR = 6, REG_SCRATCH = 7;
constexpr uint16_t REGISTER_MASK = 7;

constexpr uint8_t LSR_DR = 0x01, LSR_OE = 0x02, LSR_PE = 0x04, LSR_FE = 0x08, LSR_BI = 0x10,
                  LSR_THRE = 0x20, LSR_TEMT = 0x40, LSR_FIFO_ERROR = 0x80;
constexpr uint8_t IER_RECEIVED = 0x01, IER_THRE = 0x02, IER_LINE_STATUS = 0x04, IER_MODEM_STATUS = 0x08;
constexpr uint8_t IER_WRITABLE = IER_RECEIVED | IER_THRE | IER_LINE_STATUS | IER_MODEM_STATUS;
constexpr uint8_t IIR_NONE = 0x01, IIR_LINE_STATUS = 0x06, IIR_RECEIVED = 0x04, IIR_TIMEOUT = 0x0C,
                  IIR_THRE = 0x02, IIR_MODEM_STATUS = 0x00;
// IIR bits 6-7 with the FIFOs on: both on a 16550A, bit 7 alone on a 16550.
constexpr uint8_t IIR_FIFOS_16550A = 0xC0, IIR_FIFOS_16550 = 0x80;
// FCR: bit 0 switches the FIFOs (either way emptying both), bit 1 empties
// the receiver, bit 2 the transmit FIFO (unpaced it is always empty), bits
// 6-7 choose the receiver's trigger level.
constexpr uint8_t FCR_ENABLE = 0x01, FCR_CLEAR_RECEIVER = 0x02, FCR_CLEAR_TRANSMITTER = 0x04;
constexpr int FCR_TRIGGER_SHIFT = 6;
constexpr uint8_t MCR_DTR = 0x01, MCR_RTS = 0x02, MCR_OUT1 = 0x04, MCR_OUT2 = 0x08, MCR_LOOP = 0x10;
constexpr uint8_t MCR_WRITABLE = MCR_DTR | MCR_RTS | MCR_OUT1 | MCR_OUT2 | MCR_LOOP;
constexpr uint8_t LCR_EIGHT_BITS = 0x03, LCR_TWO_STOP_BITS = 0x04, LCR_PARITY = 0x08, LCR_BREAK = 0x40,
                  LCR_DLAB = 0x80;
constexpr uint8_t LCR_WORD_LENGTH = 0x03;  // 5 + these bits data bits
constexpr uint8_t LCR_FORMAT = 0x3F;  // word length, stop bits and parity: what the link is told
// MSR: the changes of CTS, DSR and DCD and the trailing edge of RI in bits
// 0-3, the inputs themselves in bits 4-7.
constexpr uint8_t MSR_DCTS = 0x01, MSR_DDSR = 0x02, MSR_TERI = 0x04, MSR_DDCD = 0x08;
constexpr uint8_t MSR_CTS = 0x10, MSR_DSR = 0x20, MSR_RI = 0x40, MSR_DCD = 0x80;
constexpr uint8_t MSR_DELTAS = MSR_DCTS | MSR_DDSR | MSR_TERI | MSR_DDCD;
constexpr uint8_t MSR_INPUTS = MSR_CTS | MSR_DSR | MSR_RI | MSR_DCD;
constexpr uint8_t ABSENT_REGISTER = 0xFF;  // what a register the model lacks reads

constexpr unsigned FIFO_SIZE = 16;
static_assert(sizeof UartFastPath::rxData == FIFO_SIZE);
constexpr unsigned TRIGGER_LEVELS[4] = {1, 4, 8, 14};
constexpr size_t OUTPUT_BATCH = 512;  // THR bytes gathered before the link gets them
// Unpaced, what the receiver may be refilled with while the program drains
// it, between two interrupt points: about one read of a link's input.
constexpr unsigned REFILL_BURST = 4096;

// Pacing.
constexpr uint64_t NANOS_PER_SECOND = 1000000000;
constexpr uint64_t DIVISOR_CLOCK = 115200;  // bit/s at divisor 1
constexpr uint64_t NANOS_PER_MICRO = 1000;
constexpr uint64_t NOTHING_DUE = UINT64_MAX;
// Four character times without a character entering or leaving the FIFO
// raise the character timeout.
constexpr uint64_t TIMEOUT_CHARACTERS = 4;
// The machine's host may wake it late, and the program answers THRE or
// empties a full FIFO only once it runs. A character written (or room made
// for one) within this long after the line ran dry follows the last one back
// to back, as it would have had the program run on time: the line keeps its
// rate, and is never faster than it. Longer gaps are the program's own.
constexpr uint64_t LATE_WAKE_GRACE = 10000 * NANOS_PER_MICRO;  // 10 ms
// LSR reads in a row that find the transmitter busy, with the interrupt flag
// clear (no interrupt point lets the machine idle), before the machine
// sleeps until the shift register is done instead of spinning.
constexpr unsigned BUSY_POLLS = 50;

// One character frame on the line in nanoseconds: a start bit, 5-8 data
// bits, a parity bit when enabled and 1 stop bit, or 2 (1.5 with 5 data
// bits) when LCR bit 2 is set; at 115200 / divisor bit/s (divisor 0 reads
// as 1). Counted in half bits for the 1.5 stop bits, rounded to the
// nearest nanosecond.
uint64_t frameNanos(uint16_t divisor, uint8_t lcr) {
    const unsigned dataBits = 5u + (lcr & LCR_WORD_LENGTH);
    const unsigned stopHalfBits = (lcr & LCR_TWO_STOP_BITS) ? (dataBits == 5 ? 3u : 4u) : 2u;
    const unsigned halfBits = 2u * (1u + dataBits + ((lcr & LCR_PARITY) ? 1u : 0u)) + stopHalfBits;
    const uint64_t bitClocks = uint64_t(halfBits) * (divisor ? divisor : 1u);
    return (bitClocks * NANOS_PER_SECOND + DIVISOR_CLOCK) / (2 * DIVISOR_CLOCK);
}

uint64_t nowNanos() { return machineMicros() * NANOS_PER_MICRO; }

uint8_t statusBits(const ModemLines& lines) {
    return static_cast<uint8_t>((lines.cts ? MSR_CTS : 0) | (lines.dsr ? MSR_DSR : 0) |
                                (lines.ri ? MSR_RI : 0) | (lines.dcd ? MSR_DCD : 0));
}

}  // namespace

// The receiver's characters and the short ways of RBR and LSR live in the
// fast path the port bus reads (UartFastPath), worked out afresh whenever
// the UART has been through anything else (refreshShortWays()).
struct Uart::State : UartFastPath {
    UartModel model;
    std::unique_ptr<SerialLink> link;
    int irq = -1;
    bool irqLevel = false;
    // Unpaced with the divisor latch closed, the registers the interrupt
    // routine reads and writes for every byte (RBR, LSR, THR) have short
    // ways for the usual case (see Uart::read and Uart::write); a byte
    // written also needs a link and no loopback.
    bool direct = true;
    bool directTransmit = false;

    uint8_t ier = 0;
    uint8_t lcr = LCR_EIGHT_BITS;
    uint8_t mcr = 0;
    uint8_t scratch = 0;
    uint16_t divisor = 12;     // 9600 bit/s
    bool fifoEnabled = false;  // FCR bit 0 as written (16550 and 16550A)
    bool fifoActive = false;   // the FIFOs buffer sixteen characters each way (16550A)
    uint8_t iirFifoBits = 0;   // what IIR bits 6-7 read
    unsigned trigger = 1;
    unsigned rxLevel = 1;      // characters that raise the received-data interrupt

    // The error bits each character in the receiver arrived with.
    uint8_t rxErrors[FIFO_SIZE] = {};
    unsigned rxFaulty = 0;     // characters in the receiver carrying an error
    uint8_t lineErrors = 0;    // OE, PE, FE, BI latched until LSR is read
    uint8_t nextErrors = 0;    // errors the next arriving character carries
    bool timeout = false;      // character-timeout indication (16550A FIFO)

    bool thrEmptyPending = true;  // the THRE interrupt condition
    // Unpaced: bytes were written since the UART was last looked at. They
    // are gone by the time anyone looks (a register access other than a THR
    // write, or an interrupt point), and only then does the THRE condition
    // a write cleared come back: a FIFO's worth written in a row costs one
    // edge on the IRQ line, not one per byte.
    bool txLeaving = false;
    uint8_t msr = 0;              // inputs in bits 4-7, their changes in bits 0-3

    unsigned refillBudget = 0;  // characters LSR may still bring in before the next interrupt point
    size_t receivedSinceService = 0;
    uint8_t output[OUTPUT_BATCH] = {};
    size_t outputCount = 0;

    // Pacing (setPaced), in nanoseconds of machine time.
    bool paced = false;
    uint64_t frame = frameNanos(12, LCR_EIGHT_BITS);  // one character at the format in effect
    // The transmitter: the holding register or the transmit FIFO, kept as a
    // queue (see transmitCapacity()), and the shift register with the
    // character on the line and when its last stop bit ends.
    uint8_t txQueue[FIFO_SIZE] = {};
    unsigned txHead = 0;
    unsigned txQueued = 0;
    bool txShifting = false;
    uint8_t txShift = 0;
    uint64_t txShiftEnd = 0;
    unsigned txBusyPolls = 0;  // LSR reads in a row finding it busy, interrupt flag clear
    // The receiving line: the character taken from the link and when its
    // frame is complete; when the line is free for the next; and whether the
    // stream went on, or paused because the link had nothing (the next
    // character starts when it is seen) or because the receiver was full
    // (it starts when there is room, allowing for a late wake).
    enum class Flow : uint8_t { Streaming, LinkEmpty, ReceiverFull };
    bool rxOnLine = false;
    uint8_t rxLineByte = 0;
    uint8_t rxLineErrors = 0;
    uint64_t rxLineDue = 0;
    uint64_t rxLineFree = 0;
    Flow rxFlow = Flow::LinkEmpty;
    uint64_t rxLastMove = 0;  // a character last entered or left the receiver
    // Characters the far end has sent that follow the one on the line, taken
    // from the link ahead of their time so that the machine knows how long
    // the stream goes on: each enters one frame after the one before.
    uint8_t rxAhead[FIFO_SIZE] = {};
    unsigned rxAheadHead = 0;
    unsigned rxAheadCount = 0;

    // What the link was last told.
    LineFormat format;
    bool linkDtr = false;
    bool linkRts = false;
    bool linkBreak = false;

    void updateDirect() {
        direct = !paced && !(lcr & LCR_DLAB);
        directTransmit = direct && link && !loopback();
    }

    // A character taken from RBR changes nothing else while it has no
    // errors, no timeout is to end, and the received-data condition that
    // holds the IRQ line up does not end with it (the count falling below
    // the trigger level); LSR reads the same as a full read of it while no
    // error is latched and no refill is due. Taking characters the short
    // way keeps all this as it was, so the count it stops at holds.
    void refreshShortWays() {
        const bool plain = direct && !rxFaulty && !timeout;
        plainFloor = !plain ? NO_PLAIN_TAKES : irqLevel && rxCount >= rxLevel ? rxLevel : 0;
        const uint8_t faulty = fifoActive && rxFaulty ? LSR_FIFO_ERROR : 0;
        const uint8_t status = paced || lineErrors ? 0 : LSR_THRE | LSR_TEMT | faulty;
        plainStatus = status ? status | LSR_DR : 0;
        plainStatusEmpty = refillBudget && fifoActive ? 0 : status;
    }

    bool loopback() const { return mcr & MCR_LOOP; }
    unsigned capacity() const { return fifoActive ? FIFO_SIZE : 1; }
    // Characters the paced transmitter holds before the shift register: the
    // holding register, or the transmit FIFO of a 16550A with FIFOs on.
    unsigned transmitCapacity() const { return fifoActive ? FIFO_SIZE : 1; }

    // The pending interrupt of highest priority, as IIR bits 0-3.
    uint8_t identify() const {
        if ((ier & IER_LINE_STATUS) && lineErrors) return IIR_LINE_STATUS;
        if (ier & IER_RECEIVED) {
            if (rxCount >= rxLevel) return IIR_RECEIVED;
            if (timeout && rxCount) return IIR_TIMEOUT;
        }
        if ((ier & IER_THRE) && thrEmptyPending) return IIR_THRE;
        if ((ier & IER_MODEM_STATUS) && (msr & MSR_DELTAS)) return IIR_MODEM_STATUS;
        return IIR_NONE;
    }

    // OUT2 gates the interrupt output onto the IRQ line. Every change of
    // state ends with an update, so irqLevel always matches the registers;
    // the hot paths rely on that to skip updates that cannot change it.
    void updateIrq() { setLevel((mcr & MCR_OUT2) && identify() != IIR_NONE); }

    void setLevel(bool level) {
        if (level == irqLevel) return;
        irqLevel = level;
        if (irq >= 0) setIrqLine(irq, level);
    }

    // Cold paths stay out of line, so the register accesses the interrupt
    // routine makes for every byte need no stack frame.
    [[gnu::noinline]] void flushOutput() {
        if (!outputCount) return;
        link->transmit(output, outputCount);
        outputCount = 0;
    }

    // A character enters the receiver.
    void receive(uint8_t byte, uint8_t errors) {
        if (rxCount == capacity()) {
            lineErrors |= LSR_OE;
            if (fifoActive) return;  // the FIFO keeps its characters; this one is lost
            rxCount = 0;             // the holding register is overwritten
            rxFaulty = 0;
        }
        unsigned at = (rxHead + rxCount) % FIFO_SIZE;
        rxData[at] = byte;
        rxErrors[at] = errors;
        if (errors) ++rxFaulty;
        if (rxCount++ == 0) lineErrors |= errors;  // the next to read shows its errors in LSR
    }

    uint8_t takeReceived() {
        if (!rxCount) return lastReceived;
        lastReceived = rxData[rxHead];
        if (rxErrors[rxHead]) --rxFaulty;
        rxHead = (rxHead + 1) % FIFO_SIZE;
        uint8_t shown = 0;
        if (--rxCount) shown = rxErrors[rxHead];
        lineErrors |= shown;
        const bool timedOut = timeout;
        timeout = false;
        if (paced) rxLastMove = nowNanos();  // reading restarts the character timeout
        // Taking a character can end the received-data condition (the count
        // falls below the trigger level, or the timeout is over) and show
        // the next one's error; nothing else changes.
        if (shown || (irqLevel && (rxCount + 1 == rxLevel || timedOut))) updateIrq();
        return lastReceived;
    }

    // What waits for the shift register is thrown away; the character being
    // shifted out still goes.
    void clearTransmitter() {
        if (!txQueued) return;
        txQueued = 0;
        thrEmptyPending = true;
    }

    void clearReceiver() {
        rxCount = 0;
        rxFaulty = 0;
        timeout = false;
    }

    void setInputs(uint8_t inputs) {
        uint8_t changed = (msr ^ inputs) & MSR_INPUTS;
        uint8_t deltas = static_cast<uint8_t>(((changed & MSR_CTS) ? MSR_DCTS : 0) |
                                              ((changed & MSR_DSR) ? MSR_DDSR : 0) |
                                              ((changed & MSR_RI) && !(inputs & MSR_RI) ? MSR_TERI : 0) |
                                              ((changed & MSR_DCD) ? MSR_DDCD : 0));
        msr = static_cast<uint8_t>((msr & MSR_DELTAS) | deltas | inputs);
        updateIrq();
    }

    // In loopback the outputs feed the inputs: RTS to CTS, DTR to DSR, OUT1
    // to RI and OUT2 to DCD.
    uint8_t loopedInputs() const {
        return static_cast<uint8_t>(((mcr & MCR_RTS) ? MSR_CTS : 0) | ((mcr & MCR_DTR) ? MSR_DSR : 0) |
                                    ((mcr & MCR_OUT1) ? MSR_RI : 0) | ((mcr & MCR_OUT2) ? MSR_DCD : 0));
    }

    void refreshInputs() {
        if (loopback()) {
            setInputs(loopedInputs());
        } else if (link) {
            setInputs(statusBits(link->modemLines()));
        }
    }

    // The line outputs; in loopback they are held inactive.
    void applyOutputs() {
        if (!link) return;
        bool live = !loopback();
        bool dtr = live && (mcr & MCR_DTR);
        bool rts = live && (mcr & MCR_RTS);
        bool lineBreak = live && (lcr & LCR_BREAK);
        if (dtr != linkDtr || rts != linkRts) {
            flushOutput();
            linkDtr = dtr;
            linkRts = rts;
            link->setModemControl(dtr, rts);
        }
        if (lineBreak != linkBreak) {
            flushOutput();
            linkBreak = lineBreak;
            link->setBreak(lineBreak);
        }
    }

    void applyFormat() {
        LineFormat now{divisor, static_cast<uint8_t>(lcr & LCR_FORMAT)};
        if (!link || (now.divisor == format.divisor && now.lcr == format.lcr)) return;
        flushOutput();
        format = now;
        link->setLineFormat(now);
    }

    // Unpaced, the byte moves on at once: the write clears the THRE
    // condition, which comes back when the UART is next looked at.
    void writeTransmitter(uint8_t value) {
        if (paced) {
            writeTransmitterPaced(value);
            return;
        }
        if (loopback()) {
            writeLooped(value);
            return;
        }
        if (link) {
            output[outputCount++] = value;
            if (outputCount == OUTPUT_BATCH) flushOutput();
        }
        txLeaving = true;
        if (thrEmptyPending) {
            thrEmptyPending = false;
            if (irqLevel && (ier & IER_THRE)) updateIrq();
        }
    }

    // The bytes written since the UART was last looked at have gone.
    void settleTransmitter() {
        if (txLeaving) transmitterEmptied();
    }

    [[gnu::noinline]] void transmitterEmptied() {
        txLeaving = false;
        thrEmptyPending = true;
        updateIrq();
    }

    // In loopback the byte goes to our own receiver.
    [[gnu::noinline]] void writeLooped(uint8_t value) {
        if (thrEmptyPending) {
            thrEmptyPending = false;
            updateIrq();
        }
        receive(value, 0);
        thrEmptyPending = true;
        updateIrq();
    }

    void writeInterruptEnable(uint8_t value) {
        value &= IER_WRITABLE;
        if (value == ier) return;  // nothing changes, and the line already matches
        // Enabling THRE with the holding register empty raises it again.
        if ((value & IER_THRE) && !(ier & IER_THRE) && txQueued == 0) thrEmptyPending = true;
        ier = value;
        updateIrq();
    }

    [[gnu::noinline]] void writeFifoControl(uint8_t value) {
        if (model != UartModel::U16550 && model != UartModel::U16550A) return;
        bool enable = value & FCR_ENABLE;
        if (enable != fifoEnabled) {  // switching the FIFOs empties them
            clearReceiver();
            clearTransmitter();
        }
        fifoEnabled = enable;
        fifoActive = enable && model == UartModel::U16550A;
        iirFifoBits = !enable ? 0 : fifoActive ? IIR_FIFOS_16550A : IIR_FIFOS_16550;
        if (enable) {
            if (value & FCR_CLEAR_RECEIVER) clearReceiver();
            if (value & FCR_CLEAR_TRANSMITTER) clearTransmitter();
            trigger = TRIGGER_LEVELS[value >> FCR_TRIGGER_SHIFT];
        }
        rxLevel = fifoActive ? trigger : 1;
        updateIrq();
    }

    [[gnu::noinline]] void writeLineControl(uint8_t value) {
        uint8_t before = lcr;
        lcr = value;
        updateDirect();
        if (loopback() && (value & LCR_BREAK) && !(before & LCR_BREAK)) receive(0, LSR_BI);
        applyOutputs();
        if (!(value & LCR_DLAB)) {
            // The next character takes the new frame; one on the line keeps its own.
            frame = frameNanos(divisor, lcr & LCR_FORMAT);
            applyFormat();
        }
        updateIrq();
    }

    [[gnu::noinline]] void writeModemControl(uint8_t value) {
        mcr = value & MCR_WRITABLE;
        updateDirect();
        applyOutputs();
        refreshInputs();
        updateIrq();
    }

    uint8_t readInterruptIdentification() {
        uint8_t id = identify();
        if (id == IIR_THRE) {
            thrEmptyPending = false;  // reading it as the source clears it
            // Below it only a modem-status change can still be pending.
            setLevel((mcr & MCR_OUT2) && (ier & IER_MODEM_STATUS) && (msr & MSR_DELTAS));
        }
        return id | iirFifoBits;
    }

    uint8_t readLineStatus() {
        if (!rxCount && refillBudget && fifoActive && !paced && link && !loopback()) refill();
        const uint8_t transmitter = paced ? pacedTransmitterStatus() : LSR_THRE | LSR_TEMT;
        uint8_t value = static_cast<uint8_t>((rxCount ? LSR_DR : 0) | lineErrors | transmitter |
                                             (fifoActive && rxFaulty ? LSR_FIFO_ERROR : 0));
        if (lineErrors) {
            lineErrors = 0;
            updateIrq();
        }
        return value;
    }

    [[gnu::noinline]] uint8_t readModemStatus() {
        refreshInputs();
        uint8_t value = msr;
        if (msr & MSR_DELTAS) {
            msr &= MSR_INPUTS;
            updateIrq();
        }
        return value;
    }

    // Moves bytes between the link and the UART; true when any moved.
    bool exchange() {
        if (paced) return exchangePaced();
        settleTransmitter();
        if (!link) return false;
        refillBudget = REFILL_BURST;
        const bool sent = outputCount > 0;
        if (sent) flushOutput();
        if (loopback()) return sent;
        return fillFromLink() > 0 || sent;
    }

    // The receiver takes what the link has, as far as it has room; returns
    // how many characters came.
    size_t fillFromLink() {
        const unsigned room = capacity() - rxCount;
        if (!room) return 0;
        size_t count = 0;
        if (rxCount == 0) {
            // An empty receiver takes the characters in one piece.
            rxHead = 0;
            count = link->receive(rxData, room);
            std::memset(rxErrors, 0, sizeof rxErrors);  // all of them: a fixed size is cheaper
            rxCount = unsigned(count);
            if (count && nextErrors) {  // the error a test put on the next character
                rxErrors[0] = nextErrors;
                ++rxFaulty;
                lineErrors |= nextErrors;
            }
            if (count) nextErrors = 0;
        } else {
            uint8_t bytes[FIFO_SIZE];
            count = link->receive(bytes, room);
            for (size_t i = 0; i < count; ++i) {
                receive(bytes[i], nextErrors);
                nextErrors = 0;
            }
        }
        receivedSinceService += count;
        // Characters below the trigger level with nothing more coming for now.
        const bool timesOut = count < room && fifoActive && rxCount && rxCount < trigger;
        if (count == 0 && (timeout || !timesOut)) return 0;  // nothing changed
        timeout |= timesOut;
        updateIrq();
        return count;
    }

    // Unpaced, the far end goes on sending while the program drains the
    // receiving FIFO: once it is empty, LSR finds it refilled from the link,
    // up to a burst between two interrupt points.
    [[gnu::noinline]] void refill() {
        const size_t count = fillFromLink();
        // A far end with nothing more ends the burst.
        refillBudget = count && count < refillBudget ? refillBudget - unsigned(count) : 0;
    }

    // --- Pacing ---

    // A character has been shifted out: to the far end, or in loopback to
    // our own receiver. While a break holds the line there is no character
    // for the far end to see.
    void lineOut(uint8_t byte) {
        if (loopback()) {
            receive(byte, 0);
            rxLastMove = txShiftEnd;
            return;
        }
        if (!link || (lcr & LCR_BREAK)) return;
        output[outputCount++] = byte;
        if (outputCount == OUTPUT_BATCH) flushOutput();
    }

    // Shifts out every character whose frame has ended by `now`, the next
    // one from the holding register starting as the last ends; true when
    // any left.
    bool advanceTransmitter(uint64_t now) {
        bool moved = false;
        while (txShifting && txShiftEnd <= now) {
            lineOut(txShift);
            moved = true;
            if (txQueued == 0) {
                txShifting = false;
                break;
            }
            txShift = txQueue[txHead];
            txHead = (txHead + 1) % FIFO_SIZE;
            txShiftEnd += frame;
            if (--txQueued == 0) thrEmptyPending = true;  // the holding register is empty again
        }
        if (moved) updateIrq();
        return moved;
    }

    [[gnu::noinline]] void writeTransmitterPaced(uint8_t value) {
        txBusyPolls = 0;
        const uint64_t now = nowNanos();
        advanceTransmitter(now);
        if (thrEmptyPending) {  // the write clears the THRE condition
            thrEmptyPending = false;
            updateIrq();
        }
        if (txShifting) {
            // It waits in the holding register; a full one is overwritten.
            const unsigned last = txQueued == transmitCapacity() ? txQueued - 1 : txQueued++;
            txQueue[(txHead + last) % FIFO_SIZE] = value;
            return;
        }
        // The shift register is free: the character starts now (or as the
        // last one ended, if the program was only woken late), and the
        // holding register is empty again at once.
        txShift = value;
        txShifting = true;
        txShiftEnd = (now - std::min(now, txShiftEnd) <= LATE_WAKE_GRACE ? txShiftEnd : now) + frame;
        thrEmptyPending = true;
        updateIrq();
    }

    // LSR's THRE and TEMT. A program spinning on them with the interrupt
    // flag clear has no interrupt point to idle at, so after a run of such
    // reads the machine sleeps until the shift register is done.
    [[gnu::noinline]] uint8_t pacedTransmitterStatus() {
        if (txShifting) {
            advanceTransmitter(nowNanos());
            if (txShifting && !interruptFlag() && ++txBusyPolls >= BUSY_POLLS) {
                txBusyPolls = 0;
                sleepUntil((txShiftEnd + NANOS_PER_MICRO - 1) / NANOS_PER_MICRO);
                advanceTransmitter(nowNanos());
            }
        }
        return static_cast<uint8_t>((txQueued ? 0 : LSR_THRE) | (txQueued || txShifting ? 0 : LSR_TEMT));
    }

    // Tops up the characters waiting behind the one on the line.
    void takeAhead() {
        while (rxAheadCount < FIFO_SIZE) {
            const unsigned at = (rxAheadHead + rxAheadCount) % FIFO_SIZE;
            const size_t count = link->receive(&rxAhead[at], std::min(FIFO_SIZE - rxAheadCount, FIFO_SIZE - at));
            if (count == 0) return;
            rxAheadCount += unsigned(count);
        }
    }
    uint8_t popAhead() {
        const uint8_t byte = rxAhead[rxAheadHead];
        rxAheadHead = (rxAheadHead + 1) % FIFO_SIZE;
        --rxAheadCount;
        return byte;
    }

    // Brings the receiving line up to `now`: characters whose frames are
    // complete enter the receiver while it has room, and the next is put on
    // the line; then those that follow are taken from the link.
    void receiveFromLine(uint64_t now) {
        for (;;) {
            if (!rxOnLine) {
                if (!rxAheadCount) takeAhead();
                if (!rxAheadCount) {
                    rxFlow = Flow::LinkEmpty;
                    return;
                }
                const uint8_t byte = popAhead();
                // Back to back with the last one while the stream went on
                // (also when the machine looks late) and after room was made
                // in time; from now after the link had nothing or the program
                // left the receiver full for long.
                uint64_t start = rxLineFree;
                if (rxFlow == Flow::LinkEmpty) start = std::max(now, rxLineFree);
                if (rxFlow == Flow::ReceiverFull && now - std::min(now, rxLineFree) > LATE_WAKE_GRACE) {
                    start = now;
                }
                rxFlow = Flow::Streaming;
                rxOnLine = true;
                rxLineByte = byte;
                rxLineErrors = nextErrors;
                nextErrors = 0;
                rxLineDue = rxLineFree = start + frame;
            }
            if (rxLineDue > now) break;
            if (rxCount == capacity()) {
                rxFlow = Flow::ReceiverFull;  // the far end waits for room, as with flow control
                break;
            }
            receive(rxLineByte, rxLineErrors);
            ++receivedSinceService;
            rxOnLine = false;
            rxLastMove = rxLineDue;
        }
        takeAhead();
    }

    // The line's own progress is not news to the machine's idle rule: it
    // keeps the times nextEvent() gives, and what the program sees of it
    // comes as an interrupt or in LSR. Counting each character as activity
    // kept the machine polling flat out between characters.
    [[gnu::noinline]] bool exchangePaced() {
        const uint64_t now = nowNanos();
        advanceTransmitter(now);
        if (link) {
            flushOutput();
            if (!loopback()) receiveFromLine(now);
        }
        if (fifoActive && rxCount && rxCount < trigger && !timeout &&
            now >= rxLastMove + TIMEOUT_CHARACTERS * frame) {
            timeout = true;
        }
        updateIrq();
        return false;
    }

    uint64_t nextEventNanos() const {
        uint64_t next = NOTHING_DUE;
        if (txShifting) next = txShiftEnd;
        const bool streaming = rxOnLine && !loopback() && rxCount < capacity();
        if (streaming) {
            uint64_t due = rxLineDue;
            // Received-data interrupts show nothing until the trigger level
            // (or the timeout): the characters known to follow may be
            // gathered before the machine wakes, unless one may carry an
            // error for the line-status interrupt. Any interrupt point
            // catches up with the line in between.
            const bool interrupting = (ier & IER_RECEIVED) && (mcr & MCR_OUT2);
            if (interrupting && !rxLineErrors && !nextErrors && rxLevel > rxCount + 1) {
                due += std::min(rxLevel - rxCount - 1, rxAheadCount) * frame;
            }
            next = std::min(next, due);
        }
        if (fifoActive && rxCount && rxCount < trigger && !timeout) {
            uint64_t timesOut = rxLastMove + TIMEOUT_CHARACTERS * frame;
            // The characters known to follow each restart its count.
            if (streaming) timesOut = std::max(timesOut, rxLineDue + (rxAheadCount + TIMEOUT_CHARACTERS) * frame);
            next = std::min(next, timesOut);
        }
        return next;
    }

    // The full register model, the short ways worked out afresh after it.
    [[gnu::noinline]] uint8_t readRegister(unsigned reg) {
        const uint8_t value = registerValue(reg);
        refreshShortWays();
        return value;
    }

    [[gnu::noinline]] void writeRegister(unsigned reg, uint8_t value) {
        setRegister(reg, value);
        refreshShortWays();
    }

    uint8_t registerValue(unsigned reg) {
        settleTransmitter();
        if (reg != REG_LSR) txBusyPolls = 0;  // not a program spinning on LSR
        switch (reg) {
        case REG_DATA: return (lcr & LCR_DLAB) ? static_cast<uint8_t>(divisor) : takeReceived();
        case REG_IER: return (lcr & LCR_DLAB) ? static_cast<uint8_t>(divisor >> 8) : ier;
        case REG_IIR_FCR: return readInterruptIdentification();
        case REG_LCR: return lcr;
        case REG_MCR: return mcr;
        case REG_LSR: return readLineStatus();
        case REG_MSR: return readModemStatus();
        default: return model == UartModel::U8250 ? ABSENT_REGISTER : scratch;  // REG_SCRATCH
        }
    }

    void setRegister(unsigned reg, uint8_t value) {
        txBusyPolls = 0;
        if (reg == REG_DATA && !(lcr & LCR_DLAB)) {
            writeTransmitter(value);
            return;
        }
        settleTransmitter();
        switch (reg) {
        case REG_DATA: divisor = static_cast<uint16_t>((divisor & 0xFF00) | value); break;
        case REG_IER:
            if (lcr & LCR_DLAB) {
                divisor = static_cast<uint16_t>((divisor & 0x00FF) | value << 8);
            } else {
                writeInterruptEnable(value);
            }
            break;
        case REG_IIR_FCR: writeFifoControl(value); break;
        case REG_LCR: writeLineControl(value); break;
        case REG_MCR: writeModemControl(value); break;
        case REG_SCRATCH:
            if (model != UartModel::U8250) scratch = value;
            break;
        default: break;  // LSR and MSR are read-only
        }
    }

    // Everything the transmitter holds goes to the link now (pacing ends, or
    // the UART is removed: the chip would have sent it).
    void drainTransmitter() {
        if (txShifting) lineOut(txShift);
        for (; txQueued; --txQueued, txHead = (txHead + 1) % FIFO_SIZE) lineOut(txQueue[txHead]);
        txShifting = false;
    }
};

Uart::Uart(UartModel model, std::unique_ptr<SerialLink> link) : s_(std::make_unique<State>()) {
    s_->model = model;
    s_->link = std::move(link);
    if (s_->link) s_->msr = statusBits(s_->link->modemLines());
    s_->updateDirect();
}

Uart::~Uart() {
    if (s_->paced) s_->drainTransmitter();
    if (s_->link) s_->flushOutput();
    setIrq(-1);
}

// The interrupt routine reads RBR and LSR for every byte received and
// writes THR for every byte sent: their usual cases take short ways (those
// of RBR and LSR the bus also takes itself), everything else the full
// register model.
uint8_t Uart::read(uint16_t offset) {
    State& s = *s_;
    const unsigned reg = offset & REGISTER_MASK;
    const int value = s.UartFastPath::read(reg);
    return value >= 0 ? static_cast<uint8_t>(value) : s.readRegister(reg);
}

void Uart::write(uint16_t offset, uint8_t value) {
    State& s = *s_;
    const unsigned reg = offset & REGISTER_MASK;
    if (reg == REG_DATA) {
        // A byte for the link while the THRE condition is already clear (as
        // it is for all but the first of a FIFO's worth) and the batch has
        // room.
        if (s.directTransmit && !s.thrEmptyPending && s.outputCount + 1 < OUTPUT_BATCH) {
            s.output[s.outputCount++] = value;
            s.txLeaving = true;
            return;
        }
    } else if (reg == REG_IER) {
        // The interrupt routine enables what is already enabled.
        if (s.direct && (value & IER_WRITABLE) == s.ier) return;
    }
    s.writeRegister(reg, value);
}

UartFastPath* Uart::fastPath() { return s_.get(); }

bool Uart::exchange() {
    const bool moved = s_->exchange();
    s_->refreshShortWays();
    return moved;
}

size_t Uart::receivedSinceService() const { return s_->receivedSinceService; }

bool Uart::service(bool idle) {
    State& s = *s_;
    s.receivedSinceService = 0;
    if (!s.link) return exchange();  // a paced transmitter still empties
    s.flushOutput();
    s.link->service(idle);
    bool changed = false;
    if (!s.loopback()) {
        uint8_t before = s.msr;
        s.refreshInputs();
        changed = s.msr != before;
    }
    return exchange() || changed;
}

void Uart::addPollFds(std::vector<pollfd>& fds) const {
    const State& s = *s_;
    if (!s.link) return;
    size_t first = fds.size();
    s.link->addPollFds(fds);
    // Paced, the link is read again only once the characters taken ahead
    // have gone on the line: until then its input waits there.
    const bool takesInput = s.paced ? !s.loopback() && s.rxAheadCount == 0 && s.rxCount < s.capacity()
                                    : s.loopback() || s.rxCount < s.capacity();
    if (takesInput) return;
    for (size_t i = first; i < fds.size(); ++i) fds[i].events &= static_cast<short>(~POLLIN);
}

void Uart::setIrq(int irq) {
    State& s = *s_;
    if (s.irqLevel && s.irq >= 0) setIrqLine(s.irq, false);
    s.irq = irq;
    if (s.irqLevel && s.irq >= 0) setIrqLine(s.irq, true);
}

void Uart::setPaced(bool paced) {
    State& s = *s_;
    if (paced == s.paced) return;
    s.settleTransmitter();
    if (!paced) {
        // What is on its way goes on at once.
        s.drainTransmitter();
        if (s.rxOnLine) s.receive(s.rxLineByte, s.rxLineErrors);
        s.rxOnLine = false;
        while (s.rxAheadCount) s.receive(s.popAhead(), 0);
        s.thrEmptyPending = true;
    }
    s.paced = paced;
    s.updateDirect();
    s.frame = frameNanos(s.divisor, s.lcr & LCR_FORMAT);
    s.rxFlow = State::Flow::LinkEmpty;
    s.rxLastMove = nowNanos();
    s.updateIrq();
    s.refreshShortWays();
}

bool Uart::paced() const { return s_->paced; }

uint64_t Uart::nextEvent() const {
    if (!s_->paced) return NOTHING_DUE;
    const uint64_t next = s_->nextEventNanos();
    return next == NOTHING_DUE ? NOTHING_DUE : (next + NANOS_PER_MICRO - 1) / NANOS_PER_MICRO;
}

int Uart::irq() const { return s_->irq; }
UartModel Uart::model() const { return s_->model; }
SerialLink* Uart::link() const { return s_->link.get(); }

void Uart::injectError(LineError error) {
    State& s = *s_;
    switch (error) {
    case LineError::Parity: s.nextErrors |= LSR_PE; break;
    case LineError::Framing: s.nextErrors |= LSR_FE; break;
    case LineError::Overrun: s.lineErrors |= LSR_OE; break;
    case LineError::Break: s.receive(0, LSR_BI); break;
    }
    s.updateIrq();
    s.refreshShortWays();
}

}  // namespace pc
