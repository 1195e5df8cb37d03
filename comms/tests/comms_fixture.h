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
#include "testsupport/headless_machine.h"

namespace comms {

constexpr uint16_t COM1_BASE = testsupport::COM_BASES[0];

// Lets the machine run until the far end's bytes are in the receive ring and
// the UART's output has reached the far end.
using testsupport::settle;

// The machine with COM1 on an in-memory cable; the clock stands still until
// a test moves it.
class CommsTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetCommunications();
        far = addUart(COM1_BASE, 4, pc::UartModel::U16550A);
        ASSERT_TRUE(startCommunications());
    }

    void TearDown() override { resetCommunications(); }

    // A UART at `base` on `irq` whose far end has CTS, DSR and DCD up.
    static std::shared_ptr<pc::MemoryFarEnd> addUart(uint16_t base, int irq, pc::UartModel model) {
        return testsupport::installCable(base, irq, testsupport::HOST_LINES, model);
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

    testsupport::HeadlessMachine machine{0};
    pc::ManualClock& clock = machine.clock;
    std::shared_ptr<pc::MemoryFarEnd> far;
};

inline std::string bytesOf(size_t count, uint8_t first = 0) {
    std::string s(count, '\0');
    for (size_t i = 0; i < count; ++i) s[i] = static_cast<char>(static_cast<uint8_t>(first + i));
    return s;
}

}  // namespace comms
