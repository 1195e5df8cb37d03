// An in-process serial cable for tests and benchmarks: the UART's end is a
// MemoryLink, the far end a MemoryFarEnd that the test writes to, reads from
// and whose modem lines it sets.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "pc/serial_link.h"

namespace pc {

class MemoryFarEnd {
public:
    // The far end keeps at most `holdLimit` bytes the UART sent that the test
    // has not taken; beyond that bytes are dropped and counted.
    explicit MemoryFarEnd(size_t holdLimit = 1 << 20);

    // Towards the UART: bytes wait here until the UART has room for them.
    void send(std::string_view bytes);
    size_t unsent() const { return incoming_.size() - incomingRead_; }
    void setLines(const ModemLines& lines) { lines_ = lines; }

    // From the UART: what it transmitted since the last take.
    std::string take();
    size_t held() const { return outgoing_.size(); }
    uint64_t dropped() const { return dropped_; }

    // The UART's outputs as the far end sees them.
    bool dtr() const { return dtr_; }
    bool rts() const { return rts_; }
    bool breakOn() const { return breakOn_; }
    unsigned breaks() const { return breaks_; }  // breaks started so far
    LineFormat format() const { return format_; }

private:
    friend class MemoryLink;

    size_t holdLimit_;
    std::vector<uint8_t> incoming_;
    size_t incomingRead_ = 0;
    std::string outgoing_;
    uint64_t dropped_ = 0;
    ModemLines lines_;
    bool dtr_ = false;
    bool rts_ = false;
    bool breakOn_ = false;
    unsigned breaks_ = 0;
    LineFormat format_;
};

class MemoryLink : public SerialLink {
public:
    explicit MemoryLink(std::shared_ptr<MemoryFarEnd> farEnd);

    size_t receive(uint8_t* buffer, size_t max) override;
    void transmit(const uint8_t* data, size_t count) override;
    ModemLines modemLines() override { return far_->lines_; }
    void setModemControl(bool dtr, bool rts) override;
    void setLineFormat(const LineFormat& format) override { far_->format_ = format; }
    void setBreak(bool on) override;
    uint64_t droppedBytes() const override { return far_->dropped_; }

private:
    std::shared_ptr<MemoryFarEnd> far_;
};

}  // namespace pc
