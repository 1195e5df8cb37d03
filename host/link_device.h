// A host serial device (/dev/ttyS0, /dev/ttyUSB0, ...) behind the UART: the
// port runs at the speed and format the UART is programmed to, DTR and RTS
// follow the modem-control register, and CTS, DSR, DCD and RI are the
// device's own. A device without modem lines (a pty, a three-wire adapter)
// reports CTS, DSR and DCD up.
#pragma once
#include <memory>
#include <string>

#include "host/fd_link.h"

namespace host {

class DeviceLink : public FdLink {
public:
    // Opens the device in raw mode at the UART's power-on format, DTR and
    // RTS down; nullptr with `error` set when it cannot be opened or is not
    // a terminal device.
    static std::unique_ptr<DeviceLink> open(const std::string& path, std::string& error);
    // Puts the device's own settings back.
    ~DeviceLink() override;

    pc::ModemLines modemLines() override;
    void setModemControl(bool dtr, bool rts) override;
    void setLineFormat(const pc::LineFormat& format) override;
    void setBreak(bool on) override;
    void service(bool idle) override;

private:
    struct Settings;
    DeviceLink();
    void readModemLines();

    std::unique_ptr<Settings> original_;
    pc::ModemLines lines_;
    unsigned linesWait_ = 0;  // service calls until the lines are read again
};

}  // namespace host
