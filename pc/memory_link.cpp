// The in-process serial cable.
#include "pc/memory_link.h"

#include <algorithm>
#include <cstring>

namespace pc {

// The hold limit bounds only the bytes the UART has sent and the test has not taken yet; bytes
// waiting to go towards the UART are not limited.
MemoryFarEnd::MemoryFarEnd(size_t holdLimit) : holdLimit_(holdLimit) {}

void MemoryFarEnd::send(std::string_view bytes) {
    // Once every queued byte has been read, the vector is emptied and the read index reset before
    // appending, so a test that sends in rounds does not grow the buffer forever; unread bytes are
    // kept.
    if (incomingRead_ == incoming_.size()) {
        incoming_.clear();
        incomingRead_ = 0;
    }
    incoming_.insert(incoming_.end(), bytes.begin(), bytes.end());
}

std::string MemoryFarEnd::take() {
    std::string taken;
    // Swapping leaves outgoing_ empty, so held() drops to 0 and the whole hold limit is free again
    // for later transmits.
    taken.swap(outgoing_);
    return taken;
}

MemoryLink::MemoryLink(std::shared_ptr<MemoryFarEnd> farEnd) : far_(std::move(farEnd)) {}

size_t MemoryLink::receive(uint8_t* buffer, size_t max) {
    MemoryFarEnd& far = *far_;
    size_t count = std::min(max, far.incoming_.size() - far.incomingRead_);
    if (!count) return 0;
    std::memcpy(buffer, far.incoming_.data() + far.incomingRead_, count);
    far.incomingRead_ += count;
    return count;
}

void MemoryLink::transmit(const uint8_t* data, size_t count) {
    MemoryFarEnd& far = *far_;
    // The inner min keeps the subtraction from wrapping when outgoing_ already holds the limit or
    // more. With a limit of 4, 3 bytes held and 5 sent, 1 is kept and 4 are counted as dropped.
    size_t kept = std::min(count, far.holdLimit_ - std::min(far.holdLimit_, far.outgoing_.size()));
    far.outgoing_.append(reinterpret_cast<const char*>(data), kept);
    far.dropped_ += count - kept;
}

void MemoryLink::setModemControl(bool dtr, bool rts) {
    far_->dtr_ = dtr;
    far_->rts_ = rts;
}

void MemoryLink::setBreak(bool on) {
    // Only a change from off to on counts, so calling setBreak(true) twice in a row counts one
    // break.
    if (on && !far_->breakOn_) ++far_->breaks_;
    far_->breakOn_ = on;
}

}  // namespace pc
