// A fresh machine with UARTs on in-memory links, and the library started on
// it. Tests play the far end of each cable.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "comms/port.h"
#include "comms/port_ops.h"
#include "comms/serial_line.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/memory_link.h"

namespace comms {

constexpr uint16_t COM1_BASE = 0x3F8;

// Lets the machine run until the far end's bytes are in the receive ring and
// the UART's output has reached the far end.
inline void settle(const pc::MemoryFarEnd& end) {
    for (int i = 0; i < 100000 && end.unsent() > 0; ++i) pc::machinePoint(pc::Activity::Work);
    for (int i = 0; i < 200; ++i) pc::machinePoint(pc::Activity::Work);
}

class CommsTest : public ::testing::Test {
protected:
    void SetUp() override {
        pc::resetMachine();
        resetCommunications();
        pc::setClock(&clock);
        far = addUart(COM1_BASE, 4, pc::UartModel::U16550A);
        ASSERT_TRUE(startCommunications());
    }

    void TearDown() override {
        resetCommunications();
        pc::resetMachine();
    }

    // A UART at `base` on `irq` whose far end has CTS, DSR and DCD up.
    std::shared_ptr<pc::MemoryFarEnd> addUart(uint16_t base, int irq, pc::UartModel model) {
        auto end = std::make_shared<pc::MemoryFarEnd>();
        end->setLines(lines(true));
        pc::installUart(base, irq, model, std::make_unique<pc::MemoryLink>(end));
        return end;
    }

    static pc::ModemLines lines(bool cts) {
        pc::ModemLines l;
        l.cts = cts;
        l.dsr = true;
        l.dcd = true;
        return l;
    }

    // The far end changes CTS; the change reaches the port by interrupt.
    void setCts(pc::MemoryFarEnd& end, bool cts) {
        end.setLines(lines(cts));
        settle(end);
    }

    // Opens COM(index + 1) with the library defaults.
    static Port* openPort(uint16_t index = 0, uint32_t baud = 9600) {
        Port* port = nullptr;
        portOpen(&port, index, baud);
        EXPECT_EQ(commStatus, STATUS_OK);
        return port;
    }

    pc::ManualClock clock;
    std::shared_ptr<pc::MemoryFarEnd> far;
};

inline std::string bytesOf(size_t count, uint8_t first = 0) {
    std::string s(count, '\0');
    for (size_t i = 0; i < count; ++i) s[i] = static_cast<char>(static_cast<uint8_t>(first + i));
    return s;
}

}  // namespace comms
