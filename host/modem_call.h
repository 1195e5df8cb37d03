// A call the built-in modem carries once it is up: a network connection
// (telnet or raw TCP) or the system's ssh client on a pty. The modem hands
// the host's bytes to the terminal and the terminal's to the host; the
// call says when the far end has gone.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include <poll.h>

namespace host {

class ModemCall {
public:
    virtual ~ModemCall() = default;

    // Host data for the terminal, at most `max` bytes; never blocks.
    virtual size_t receive(uint8_t* buffer, size_t max) = 0;
    // Terminal data for the host; what cannot be taken is dropped and counted.
    virtual void transmit(const uint8_t* data, size_t count) = 0;
    // Moves data on; `idle` says the machine has just waited in poll().
    virtual void service(bool idle) = 0;
    // The far end has gone (or failed).
    virtual bool closed() const = 0;
    // Gone, and everything it sent has been taken.
    virtual bool finished() const = 0;
    // Our output to the far end backs up (links drop CTS meanwhile).
    virtual bool congested() = 0;
    virtual void addPollFds(std::vector<pollfd>& fds) const = 0;
    virtual uint64_t droppedBytes() const = 0;
    // How ATI1 names the call's protocol: TELNET, TCP or SSH.
    virtual const char* protocolName() const = 0;
};

}  // namespace host
