// The UART model: 8250, 16450, 16550 and 16550A, register for register, with
// a SerialLink on its line side and one IRQ line to the interrupt controllers.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>
#include <poll.h>

#include "pc/bus.h"
#include "pc/serial_link.h"

namespace pc {

enum class UartModel { U8250, U16450, U16550, U16550A };

// Errors a test can put on the next received character.
enum class LineError { Parity, Framing, Overrun, Break };

class Uart : public IoDevice {
public:
    // A null link is a port with no cable: nothing arrives, the modem-status
    // inputs stay low, and what is sent goes nowhere.
    Uart(UartModel model, std::unique_ptr<SerialLink> link);
    ~Uart() override;

    uint8_t read(uint16_t offset) override;
    void write(uint16_t offset, uint8_t value) override;
    UartFastPath* fastPath() override;

    // Called at interrupt points: move bytes between the link and the FIFOs,
    // update the modem-status inputs and the IRQ line. Returns true when
    // anything moved or changed.
    bool service(bool idle);
    // The part of service() cheap enough for every interrupt point: hands
    // transmitted bytes to the link and refills the receiver from it.
    // Returns true when bytes moved; a paced line's characters keep to
    // nextEvent() and count as nothing moved.
    bool exchange();
    // Characters taken in from the link since the last service().
    size_t receivedSinceService() const;
    // Descriptors to wait on while the machine idles: the link's, asking for
    // input only while the receiver would take a character from the link.
    void addPollFds(std::vector<pollfd>& fds) const;

    // Pacing: off, characters move as fast as the program and the link take
    // them (THRE and TEMT always set). On, the line runs at the speed and
    // format the divisor latch and LCR program: a character takes its frame
    // (start bit, 5-8 data bits, parity, 1, 1.5 or 2 stop bits) at
    // 115200 / divisor bit/s in each direction, on the machine's clock.
    void setPaced(bool paced);
    bool paced() const;
    // Machine time (machineMicros()) by which the paced line next changes
    // something the program may see or the link should get: a character
    // sent, one arriving that completes the trigger level, the character
    // timeout. UINT64_MAX when nothing is due.
    uint64_t nextEvent() const;

    // Wiring: which IRQ line this UART drives (-1 none).
    void setIrq(int irq);
    int irq() const;
    UartModel model() const;
    SerialLink* link() const;

    // Test hooks. Parity and framing errors mark the next character that
    // arrives; an overrun is flagged at once (a character was lost); a break
    // arrives at once as a 00h character with the break bit.
    void injectError(LineError error);

private:
    struct State;
    std::unique_ptr<State> s_;
};

}  // namespace pc
