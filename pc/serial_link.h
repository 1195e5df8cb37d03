// The line side of a UART: whatever stands at the far end of the serial
// cable. pc/ defines it; host/ provides the real ones (device, pty, exec,
// tcp, telnet, the built-in modem) and tests provide in-memory ones.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>
#include <poll.h>

namespace pc {

// Levels of the modem-status inputs as the far end drives them.
struct ModemLines {
    bool cts = false;
    bool dsr = false;
    bool ri = false;
    bool dcd = false;
};

// Speed and format the UART is programmed to (divisor latch and line control).
struct LineFormat {
    uint16_t divisor = 12;  // 115200 / divisor baud; 0 reads as 115200
    uint8_t lcr = 0x03;     // line-control format bits 0-5 (word length, stop
                            // bits, parity); break goes to setBreak()
};

class SerialLink {
public:
    virtual ~SerialLink() = default;

    // Bytes the far end has sent, at most `max`; never blocks. The UART asks
    // only for as many bytes as its receiver has room for.
    virtual size_t receive(uint8_t* buffer, size_t max) = 0;
    // Bytes the UART has shifted out towards the far end; never blocks. A far
    // end that cannot take them now has them kept in a bounded buffer; what
    // does not fit is dropped and counted.
    virtual void transmit(const uint8_t* data, size_t count) = 0;
    // The modem-status inputs.
    virtual ModemLines modemLines() = 0;

    // The UART's modem-control outputs and line settings changed.
    virtual void setModemControl(bool dtr, bool rts) { (void)dtr; (void)rts; }
    virtual void setLineFormat(const LineFormat& format) { (void)format; }
    virtual void setBreak(bool on) { (void)on; }

    // Move buffered output onward, accept connections, and so on; called at
    // interrupt points. `idle` is true when the program has nothing to do.
    virtual void service(bool idle) { (void)idle; }
    // Descriptors the machine may wait on while the program is idle. The
    // UART takes POLLIN out again while its receiver is full.
    virtual void addPollFds(std::vector<pollfd>& fds) const { (void)fds; }
    // Bytes dropped because the far end could not take them.
    virtual uint64_t droppedBytes() const { return 0; }
};

// A link in front of another that passes everything on: the base of links
// that watch or change the bytes on their way.
class ForwardingLink : public SerialLink {
public:
    explicit ForwardingLink(std::unique_ptr<SerialLink> inner) : inner_(std::move(inner)) {}
    size_t receive(uint8_t* buffer, size_t max) override { return inner_->receive(buffer, max); }
    void transmit(const uint8_t* data, size_t count) override { inner_->transmit(data, count); }
    ModemLines modemLines() override { return inner_->modemLines(); }
    void setModemControl(bool dtr, bool rts) override { inner_->setModemControl(dtr, rts); }
    void setLineFormat(const LineFormat& format) override { inner_->setLineFormat(format); }
    void setBreak(bool on) override { inner_->setBreak(on); }
    void service(bool idle) override { inner_->service(idle); }
    void addPollFds(std::vector<pollfd>& fds) const override { inner_->addPollFds(fds); }
    uint64_t droppedBytes() const override { return inner_->droppedBytes(); }

protected:
    std::unique_ptr<SerialLink> inner_;
};

}  // namespace pc
