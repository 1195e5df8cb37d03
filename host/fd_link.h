// Buffered, non-blocking byte streams over a host descriptor, and the line
// link built on one: what every descriptor-backed link (pty, exec, tcp,
// serial device) shares.
//
// Output goes into a bounded buffer (64 KiB) and onward as fast as the far
// end takes it; what does not fit is dropped and counted, so the UART never
// waits. Input is read a few KiB at a time into a buffer the UART drains a
// few bytes at a time: no more is taken from the far end ahead of the
// program than one read, so that what a sender must send again after a
// request to resend stays small. An empty read is cheap: after the
// descriptor had nothing, it is read again only after the machine waited in
// poll() or after a few hundred further calls.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include <poll.h>

#include "host/output_congestion.h"
#include "host/read_backoff.h"
#include "host/write_batch.h"
#include "pc/serial_link.h"

namespace host {

class FdStream {
public:
    static constexpr size_t OUTPUT_LIMIT = 64 * 1024;
    static constexpr size_t INPUT_SIZE = 4 * 1024;

    FdStream() = default;
    // Takes ownership of `fd` (-1: none) and makes it non-blocking.
    explicit FdStream(int fd);
    ~FdStream();
    FdStream(const FdStream&) = delete;
    FdStream& operator=(const FdStream&) = delete;

    // Closes the current descriptor and takes `fd` (buffers are kept).
    void reset(int fd);
    int fd() const { return fd_; }
    // The far end is gone for good: the descriptor is closed, queued and
    // further output is dropped.
    void end();

    // Bytes read from the descriptor, at most `max`; never blocks.
    size_t read(uint8_t* buffer, size_t max);
    // Queues bytes for the descriptor; drops and counts what does not fit.
    // Once the stream has ended, everything is dropped.
    void write(const uint8_t* data, size_t count);
    // Writes out queued bytes; `idle` says the machine has just waited in
    // poll(), so whatever arrived is read at once.
    void service(bool idle);
    // Writes out what the descriptor takes now.
    void flush();

    // POLLIN while there is room for input, POLLOUT while output waits.
    void addPollFds(std::vector<pollfd>& fds) const;

    // The far end is gone: end of file, hang-up or a read/write error.
    bool ended() const { return ended_; }
    // Everything the far end sent has been handed out (input empty and the
    // last read found nothing more).
    bool drained() const;
    size_t outputPending() const { return outCount_; }
    // The far end is slow to take our output (see OutputCongestion).
    bool congested() { return congestion_.update(outCount_); }
    uint64_t dropped() const { return dropped_; }

private:
    void fill();
    void markEnded();

    int fd_ = -1;
    bool socket_ = false;
    bool ended_ = false;       // nothing more to read: the far end is gone
    bool outputDead_ = false;  // the far end takes no more bytes

    std::vector<uint8_t> in_ = std::vector<uint8_t>(INPUT_SIZE);
    size_t inHead_ = 0, inTail_ = 0;
    ReadBackoff readBackoff_;
    bool lastReadEmpty_ = false;

    std::vector<uint8_t> out_ = std::vector<uint8_t>(OUTPUT_LIMIT);
    size_t outHead_ = 0, outCount_ = 0;
    WriteBatch batch_;
    bool writeBlocked_ = false;  // the last write found the far end full
    uint64_t dropped_ = 0;
    OutputCongestion congestion_{OUTPUT_LIMIT};
};

// A line link whose far end is one descriptor. Subclasses say what the
// modem-status lines are and may add to service().
//
// The far end obeys our RTS as its CTS: while the program holds RTS low no
// byte is handed to the UART, and once the link's input buffer is full the
// descriptor is not read either, so the far end's writes wait in the kernel
// and nothing is lost however long the program keeps the line stopped.
class FdLink : public pc::SerialLink {
public:
    size_t receive(uint8_t* buffer, size_t max) override;
    void setModemControl(bool dtr, bool rts) override;
    void transmit(const uint8_t* data, size_t count) override;
    void service(bool idle) override;
    void addPollFds(std::vector<pollfd>& fds) const override;
    uint64_t droppedBytes() const override;

protected:
    bool rts_ = true;  // until the program drives the line
    // CTS as the far end's state allows: `up`, unless our output is backing up.
    bool clearToSend(bool up) { return up && !stream_.congested(); }

    FdStream stream_;
};

}  // namespace host
