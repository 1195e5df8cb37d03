// Host serial device links. The termios2 interface sets any speed the
// divisor latch can give, not only the classic rates.
#include "host/link_device.h"

#include <asm/termbits.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace host {

namespace {

// Service calls between two reads of the modem-status lines.
constexpr unsigned LINES_INTERVAL = 256;
constexpr unsigned UART_CLOCK = 115200;  // the rate of divisor 1

void applyFormat(termios2& t, const pc::LineFormat& format) {
    // A divisor of 0 is taken as 1. For example, divisor 12 gives 115200 / 12 = 9600 baud and
    // divisor 3 gives 38400, and any other divisor gives its own quotient.
    unsigned baud = UART_CLOCK / (format.divisor == 0 ? 1u : format.divisor);
    t.c_iflag = 0;
    t.c_oflag = 0;
    t.c_lflag = 0;
    // Clears the output and input speed codes (the input code sits IBSHIFT bits up), along with
    // the size, stop, parity, hardware flow and hang-up bits, so none of the device's own choices
    // for these survive.
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT) | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS | HUPCL);
    // BOTHER in both speed fields makes the kernel use c_ispeed and c_ospeed as plain numbers.
    // CLOCAL stops opens and reads from depending on carrier, and CREAD turns the receiver on.
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT) | CREAD | CLOCAL;
    t.c_ispeed = t.c_ospeed = baud;
    static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    // The low two LCR bits index the table: 00 gives five data bits and 11 gives eight.
    t.c_cflag |= sizes[format.lcr & 0x03];
    if (format.lcr & 0x04) t.c_cflag |= CSTOPB;
    if (format.lcr & 0x08) {
        t.c_cflag |= PARENB;
        // Even parity select clear: odd, or with stick parity a parity bit of 1.
        if (!(format.lcr & 0x10)) t.c_cflag |= PARODD;
        // With CMSPAR the parity bit is fixed: PARODD set gives a 1 (mark) and clear gives a 0
        // (space).
        if (format.lcr & 0x20) t.c_cflag |= CMSPAR;
    }
    // A read returns as soon as one byte is there.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

}  // namespace

struct DeviceLink::Settings {
    termios2 termios {};
};

DeviceLink::DeviceLink() : original_(std::make_unique<Settings>()) {}

std::unique_ptr<DeviceLink> DeviceLink::open(const std::string& path, std::string& error) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<DeviceLink> link(new DeviceLink());
    // The device's own settings are saved before anything is changed. Each later format starts
    // from this copy, and the destructor writes it back. A failed TCGETS2 is how a non-terminal is
    // recognised.
    if (ioctl(fd, TCGETS2, &link->original_->termios) != 0) {
        error = path + " is not a serial device";
        ::close(fd);
        return nullptr;
    }
    link->stream_.reset(fd);
    // Sets the power-on format and drops DTR and RTS. The lines are then read at once, so
    // modemLines() is right before the first service call.
    link->setLineFormat(pc::LineFormat{});
    link->setModemControl(false, false);
    link->readModemLines();
    return link;
}

DeviceLink::~DeviceLink() {
    int fd = stream_.fd();
    // Only a descriptor that is still held gets the saved settings back.
    if (fd >= 0) ioctl(fd, TCSETS2, &original_->termios);
}

void DeviceLink::setLineFormat(const pc::LineFormat& format) {
    // Starts from the saved settings each time, so every field applyFormat leaves alone keeps the
    // device's own value.
    termios2 t = original_->termios;
    applyFormat(t, format);
    ioctl(stream_.fd(), TCSETS2, &t);
}

void DeviceLink::setModemControl(bool dtr, bool rts) {
    int on = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    // Each line lands in exactly one mask. For example, dtr true and rts false gives on = DTR and
    // off = RTS.
    int off = (dtr ? 0 : TIOCM_DTR) | (rts ? 0 : TIOCM_RTS);
    if (on != 0) ioctl(stream_.fd(), TIOCMBIS, &on);
    if (off != 0) ioctl(stream_.fd(), TIOCMBIC, &off);
}

void DeviceLink::setBreak(bool on) { ioctl(stream_.fd(), on ? TIOCSBRK : TIOCCBRK); }

void DeviceLink::readModemLines() {
    linesWait_ = LINES_INTERVAL;
    int bits = 0;
    if (ioctl(stream_.fd(), TIOCMGET, &bits) != 0) {
        // No modem lines on this device: a cable that is always connected.
        lines_.cts = lines_.dsr = lines_.dcd = true;
        lines_.ri = false;
        return;
    }
    lines_.cts = bits & TIOCM_CTS;
    lines_.dsr = bits & TIOCM_DSR;
    lines_.dcd = bits & TIOCM_CD;
    lines_.ri = bits & TIOCM_RI;
}

void DeviceLink::service(bool idle) {
    FdLink::service(idle);
    // An idle call reads the lines at once. Busy calls count down from LINES_INTERVAL, so with no
    // idle calls the lines are read on every 257th call.
    if (idle || linesWait_ == 0) {
        readModemLines();
    } else {
        --linesWait_;
    }
}

pc::ModemLines DeviceLink::modemLines() { return lines_; }

}  // namespace host
