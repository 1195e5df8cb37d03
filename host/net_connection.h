// A TCP connection to a host as a serial line sees it: bytes for the
// terminal come out, the terminal's bytes go in, through telnet when the
// host speaks it. Output waits in a bounded buffer and goes out in batches;
// while it backs up the connection is congested(), and links drop CTS.
// Input is read ahead one chunk at a time: while a link holds the host's
// data (its RTS low), the rest waits in TCP and the host's sends wait. So it
// does while the host does not take our output: a host that floods
// negotiation and never reads the answers cannot make us queue without end.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>
#include <poll.h>

#include "host/modem_call.h"
#include "host/output_congestion.h"
#include "host/read_backoff.h"
#include "host/telnet_protocol.h"
#include "host/write_batch.h"

namespace host {

enum class NetProtocol : uint8_t {
    Raw,
    Telnet,
    // Raw, unless the host's first byte is IAC: then telnet.
    Automatic,
};

class NetConnection : public ModemCall {
public:
    // Takes over a connected non-blocking socket.
    NetConnection(int socket, NetProtocol protocol);
    ~NetConnection() override;
    NetConnection(const NetConnection&) = delete;
    NetConnection& operator=(const NetConnection&) = delete;

    // Host data for the terminal, at most `max` bytes; never blocks.
    size_t receive(uint8_t* buffer, size_t max) override;
    // Terminal data for the host. What does not fit the buffer (a sender
    // that ignored congested()) is dropped and counted.
    void transmit(const uint8_t* data, size_t count) override;
    // Sends what waits when the batch is full or the machine is idle, and
    // reads ahead when nothing is buffered.
    void service(bool idle) override;

    // The host closed the connection (or it failed).
    bool closed() const override { return closed_; }
    // Closed, and everything the host sent has been taken.
    bool finished() const override { return closed_ && inputPos_ == input_.size(); }
    bool speaksTelnet() const { return telnet_ != nullptr; }
    const char* protocolName() const override { return speaksTelnet() ? "TELNET" : "TCP"; }
    // The host is slow to take our output (see OutputCongestion).
    bool congested() override;
    // POLLIN while nothing read ahead waits, POLLOUT while output waits.
    void addPollFds(std::vector<pollfd>& fds) const override;
    uint64_t droppedBytes() const override { return dropped_; }
    // Bytes waiting for the host: the terminal's and our negotiation answers.
    size_t waitingOutput() const { return output_.size() - outputPos_; }

    // Terminal bytes that may wait for the host before more are dropped;
    // while this much waits, nothing more is read from the host either.
    static constexpr size_t OUTPUT_LIMIT = 65536;
    // Bytes read from the host at once.
    static constexpr size_t READ_CHUNK = 16384;

private:
    void fill();
    void flush();

    int socket_;
    NetProtocol protocol_;
    std::unique_ptr<TelnetProtocol> telnet_;
    std::vector<uint8_t> input_;
    size_t inputPos_ = 0;
    ReadBackoff readBackoff_;
    std::vector<uint8_t> output_;
    size_t outputPos_ = 0;
    WriteBatch batch_;
    bool closed_ = false;
    uint64_t dropped_ = 0;
    OutputCongestion congestion_;
};

}  // namespace host
