/*
 * Carries a serial link's bytes over a non-blocking TCP socket. fill reads incoming data a chunk
 * at a time into input_, passing it through TelnetProtocol when telnet is spoken, and receive
 * hands it out. Outgoing bytes gather in output_, with outputPos_ marking what has been sent.
 * flush sends them when a batch is full, when service finds them due, or at once for telnet
 * negotiation answers. Reading pauses while input_ holds unread data or OUTPUT_LIMIT bytes wait to
 * go, and once closed_ is set nothing more is read or sent.
 */
#include "host/net_connection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "pc/machine.h"

namespace host {

NetConnection::NetConnection(int socket, NetProtocol protocol)
    : socket_(socket), protocol_(protocol), congestion_(OUTPUT_LIMIT) {
    // Output is batched here; the kernel need not wait as well.
    int one = 1;
    setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // A telnet connection starts negotiating at once; Automatic waits for the host's first bytes
    // instead.
    if (protocol_ == NetProtocol::Telnet) {
        telnet_ = std::make_unique<TelnetProtocol>();
        telnet_->start(output_);
        flush();
    }
}

NetConnection::~NetConnection() {
    close(socket_);
}

size_t NetConnection::receive(uint8_t* buffer, size_t max) {
    // Reads ahead only when everything read so far has been handed out, and only when the backoff
    // allows it.
    if (inputPos_ == input_.size() && readBackoff_.mayRead()) fill();
    size_t count = std::min(max, input_.size() - inputPos_);
    if (count == 0) return 0;
    std::memcpy(buffer, input_.data() + inputPos_, count);
    inputPos_ += count;
    return count;
}

void NetConnection::transmit(const uint8_t* data, size_t count) {
    if (closed_) return;
    size_t pending = output_.size() - outputPos_;
    // The room left is OUTPUT_LIMIT minus what is still unsent, never below zero: with 65000 bytes
    // pending and 1000 offered, 536 are accepted and 464 counted as dropped.
    size_t accepted = std::min(count, pending < OUTPUT_LIMIT ? OUTPUT_LIMIT - pending : 0);
    dropped_ += count - accepted;
    if (telnet_) {
        telnet_->send(data, accepted, output_);
    } else if (accepted > 0) {
        size_t end = output_.size();
        output_.resize(end + accepted);
        std::memcpy(output_.data() + end, data, accepted);
    }
    // A full batch goes out at once instead of waiting for service.
    if (output_.size() - outputPos_ >= WriteBatch::BYTES) flush();
}

bool NetConnection::congested() { return congestion_.update(output_.size() - outputPos_); }

void NetConnection::service(bool idle) {
    if (batch_.dueAtService(output_.size() - outputPos_, idle)) flush();
    // A ready descriptor found by the last wait restarts the read backoff, so the socket is read
    // straight away.
    if (idle && pc::waitFoundDescriptorReady()) readBackoff_.reset();  // poll() saw something
    if (inputPos_ == input_.size() && readBackoff_.mayRead()) fill();
}

void NetConnection::fill() {
    // Nothing is read while OUTPUT_LIMIT bytes of ours wait for the host; its further data stays
    // in TCP.
    if (closed_ || waitingOutput() >= OUTPUT_LIMIT) return;
    // input_ is refilled only once it has been fully taken, so clearing it loses nothing.
    input_.clear();
    inputPos_ = 0;
    uint8_t raw[READ_CHUNK];
    ssize_t got = recv(socket_, raw, sizeof raw, MSG_DONTWAIT);
    // No data yet, or interrupted: this counts as an empty read for the backoff and leaves the
    // connection open.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        readBackoff_.foundNothing();
        return;
    }
    // Zero means the host closed the connection; any other error ends it too.
    if (got <= 0) {
        closed_ = true;
        return;
    }
    if (protocol_ == NetProtocol::Automatic) {
        // Automatic is settled once, by the first byte of the first chunk received: IAC starts
        // telnet, and anything else stays raw for good.
        protocol_ = raw[0] == telnet::IAC ? NetProtocol::Telnet : NetProtocol::Raw;
        if (protocol_ == NetProtocol::Telnet) {
            telnet_ = std::make_unique<TelnetProtocol>();
            telnet_->start(output_);
        }
    }
    if (telnet_) {
        size_t before = output_.size();
        telnet_->receive(raw, static_cast<size_t>(got), input_, output_);
        if (output_.size() != before) flush();  // negotiation answers go at once
    } else {
        input_.assign(raw, raw + got);
    }
}

void NetConnection::flush() {
    bool farEndFull = false;
    // Sends until everything is gone, the socket would block, or it fails. EINTR retries, EAGAIN
    // leaves the rest for later, and any other error closes the connection.
    while (!closed_ && outputPos_ < output_.size()) {
        ssize_t sent = send(socket_, output_.data() + outputPos_, output_.size() - outputPos_,
                            MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            farEndFull = errno == EAGAIN || errno == EWOULDBLOCK;
            if (!farEndFull) closed_ = true;
            break;
        }
        outputPos_ += static_cast<size_t>(sent);
    }
    // Once all is sent or the connection is closed, the buffer is emptied. Otherwise the sent
    // prefix is erased only after it reaches OUTPUT_LIMIT bytes, so small partial sends do not
    // shift the buffer each time.
    if (closed_ || outputPos_ == output_.size()) {
        output_.clear();
        outputPos_ = 0;
    } else if (outputPos_ >= OUTPUT_LIMIT) {
        output_.erase(output_.begin(), output_.begin() + static_cast<ptrdiff_t>(outputPos_));
        outputPos_ = 0;
    }    batch_.wrote(output_.size() - outputPos_, farEndFull);
}

void NetConnection::addPollFds(std::vector<pollfd>& fds) const {
    if (closed_) return;
    short events = 0;
    // POLLIN is asked for only when fill would actually read, so poll does not wake for data that
    // would stay in the socket.
    if (inputPos_ == input_.size() && waitingOutput() < OUTPUT_LIMIT) events |= POLLIN;
    if (outputPos_ < output_.size()) events |= POLLOUT;
    if (events != 0) fds.push_back({socket_, events, 0});
}

}  // namespace host
