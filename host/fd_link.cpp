// Buffered, non-blocking byte streams over a host descriptor.
#include "host/fd_link.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/machine.h"

namespace host {

// Delegates to reset(); fd_ starts at -1, so nothing is closed on the way in.
FdStream::FdStream(int fd) { reset(fd); }

FdStream::~FdStream() {
    if (fd_ >= 0) ::close(fd_);
}

// Flags and read backoff start afresh, but the input and output buffers and their positions carry
// over to the new descriptor.
void FdStream::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
    ended_ = false;
    outputDead_ = false;
    writeBlocked_ = false;
    socket_ = false;
    readBackoff_.reset();
    lastReadEmpty_ = false;
    if (fd_ < 0) return;
    // Non-blocking so that read() and flush() never stall the machine; if F_GETFL fails the
    // descriptor stays as it was.
    int flags = fcntl(fd_, F_GETFL);
    if (flags >= 0) fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    fcntl(fd_, F_SETFD, FD_CLOEXEC);
    struct stat st {};
    // Sockets are written with send() and MSG_NOSIGNAL, so a closed peer yields an error rather
    // than SIGPIPE.
    socket_ = fstat(fd_, &st) == 0 && S_ISSOCK(st.st_mode);
}

void FdStream::end() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    markEnded();
}

size_t FdStream::read(uint8_t* buffer, size_t max) {
    // The descriptor is read only once every buffered byte has been handed out, and then only when
    // the backoff allows a try.
    if (inHead_ == inTail_) {
        if (!readBackoff_.mayRead()) return 0;
        fill();
    }
    // For example, 10 bytes buffered and max 4 copies 4; inHead_ advances and the other 6 wait for
    // the next call.
    size_t n = std::min(max, inTail_ - inHead_);
    if (n > 0) {
        std::memcpy(buffer, in_.data() + inHead_, n);
        inHead_ += n;
    }
    return n;
}

void FdStream::fill() {
    if (fd_ < 0 || ended_) return;
    // An empty buffer rewinds to the start; a partly drained one is moved down only once its tail
    // reaches the end. For example, head 1000 and tail 4096 moves 3096 bytes, leaving head 0 and
    // tail 3096.
    if (inHead_ == inTail_) {
        inHead_ = inTail_ = 0;
    } else if (inTail_ == in_.size() && inHead_ > 0) {
        std::memmove(in_.data(), in_.data() + inHead_, inTail_ - inHead_);
        inTail_ -= inHead_;
        inHead_ = 0;
    }
    size_t room = in_.size() - inTail_;
    // With no room nothing is read, so the far end's bytes wait in the kernel.
    if (room == 0) return;
    ssize_t n = ::read(fd_, in_.data() + inTail_, room);
    if (n > 0) {
        inTail_ += static_cast<size_t>(n);
        lastReadEmpty_ = false;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        lastReadEmpty_ = true;
        readBackoff_.foundNothing();
    } else {
        // End of file, or the far end hung up (a pty whose other side is
        // closed reads EIO).
        markEnded();
    }
}

void FdStream::markEnded() {
    ended_ = true;
    lastReadEmpty_ = true;
    outputDead_ = true;
    // Output still queued can no longer go anywhere, so it is counted as dropped.
    dropped_ += outCount_;
    outHead_ = outCount_ = 0;
}

void FdStream::write(const uint8_t* data, size_t count) {
    while (count > 0 && !ended_ && !outputDead_) {
        if (outCount_ == out_.size()) {
            flush();
            if (outCount_ == out_.size()) break;
        }
        size_t take = std::min(count, out_.size() - outCount_);
        // The queue is a ring: with head 65000, 400 queued and 300 taken, tail is 65400, 136 bytes
        // go at the end and 164 wrap to the start.
        size_t tail = (outHead_ + outCount_) % out_.size();
        size_t first = std::min(take, out_.size() - tail);
        std::memcpy(out_.data() + tail, data, first);
        std::memcpy(out_.data(), data + first, take - first);
        outCount_ += take;
        data += take;
        count -= take;
    }
    // Whatever the loop could not place, because the ring stayed full or the stream is dead, is
    // counted, not kept.
    dropped_ += count;
    // A far end that could not take bytes a moment ago is asked again from
    // service(), not at every write.
    if (outCount_ >= WriteBatch::BYTES && !writeBlocked_) flush();
}

void FdStream::flush() {
    while (outCount_ > 0 && fd_ >= 0 && !outputDead_) {
        // One write per call reaches only the end of the ring; the loop picks up the wrapped part.
        size_t contiguous = std::min(outCount_, out_.size() - outHead_);
        const uint8_t* p = out_.data() + outHead_;
        ssize_t n = socket_ ? ::send(fd_, p, contiguous, MSG_NOSIGNAL) : ::write(fd_, p, contiguous);
        if (n > 0) {
            outHead_ = (outHead_ + static_cast<size_t>(n)) % out_.size();
            outCount_ -= static_cast<size_t>(n);
            writeBlocked_ = false;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            writeBlocked_ = true;
            break;
        } else {
            // The far end cannot take bytes any more; what it sent so far
            // can still be read.
            outputDead_ = true;
            dropped_ += outCount_;
            outHead_ = outCount_ = 0;
        }
    }
    // Rewinding an empty ring lets the next bytes lie in one piece.
    if (outCount_ == 0) outHead_ = 0;
    batch_.wrote(outCount_, writeBlocked_);
}

void FdStream::service(bool idle) {
    if (batch_.dueAtService(outCount_, idle)) flush();
    if (idle && pc::waitFoundDescriptorReady()) {
        // The machine has just waited in poll(): whatever arrived is read
        // now, so a descriptor with data never keeps the idle wait awake.
        readBackoff_.reset();
        fill();
    } else {
        readBackoff_.mayRead();  // a service call counts as an attempt
    }
}

void FdStream::addPollFds(std::vector<pollfd>& fds) const {
    if (fd_ < 0) return;
    short events = 0;
    // Room counts a drained head too, because fill() can move bytes down to make space.
    bool room = inTail_ < in_.size() || inHead_ > 0;
    if (!ended_ && room) events |= POLLIN;
    if (outCount_ > 0 && !outputDead_) events |= POLLOUT;
    if (events != 0) fds.push_back(pollfd{fd_, events, 0});
}

bool FdStream::drained() const { return inHead_ == inTail_ && (ended_ || lastReadEmpty_); }

// While RTS is low the stream is not read at all, so its input stays buffered or in the kernel.
size_t FdLink::receive(uint8_t* buffer, size_t max) { return rts_ ? stream_.read(buffer, max) : 0; }

void FdLink::setModemControl(bool dtr, bool rts) {
    (void)dtr;
    rts_ = rts;
}

void FdLink::transmit(const uint8_t* data, size_t count) { stream_.write(data, count); }

void FdLink::service(bool idle) { stream_.service(idle); }

void FdLink::addPollFds(std::vector<pollfd>& fds) const { stream_.addPollFds(fds); }

uint64_t FdLink::droppedBytes() const { return stream_.dropped(); }

}  // namespace host
