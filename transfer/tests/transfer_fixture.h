// A fresh machine with a UART on an in-memory cable, the communications
// library and the transfer engine started on it, a ZModem transfer created on
// COM1, and a temporary current directory. The test plays the far end; the
// manual clock advances whenever the program idles, so protocol timeouts
// pass at once.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "comms/port.h"
#include "pc/clock.h"
#include "pc/memory_link.h"
#include "testsupport/headless_machine.h"
#include "transfer/tests/zmodem_wire.h"
#include "transfer/zmodem_context.h"
#include "transfer/zmodem_step.h"

namespace transfer {

class TransferTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Everything the engine has sent since the last call, taken apart.
    std::vector<wire::Frame> output();
    // Bytes from the far end.
    void send(const std::string& bytes) { far->send(bytes); }
    // Lets the machine move bytes both ways for a while.
    void settle();

    // Steps the receiver (or transmitter) until it finishes or `limit` steps
    // have run; `peer` sees each batch of frames the engine sent and answers.
    using Peer = std::function<void(const wire::Frame&)>;
    StepResult runReceiver(const Peer& peer, int limit = 200000);
    StepResult runTransmitter(const Peer& peer, int limit = 200000);

    std::string dir() const { return directory_.path(); }
    std::string readFile(const std::string& name) const;
    void writeFile(const std::string& name, const std::string& data) const;
    bool exists(const std::string& name) const;

    TransferRecord& record() { return recordOf(handle); }

    testsupport::HeadlessMachine machine{20000};  // the clock moves 20 ms whenever the program waits
    pc::ManualClock& clock = machine.clock;
    std::shared_ptr<pc::MemoryFarEnd> far;
    comms::Port* port = nullptr;
    transferHandle handle = nullptr;
    wire::Parser parser;
    std::vector<wire::Frame> seen;  // every frame the engine sent
    std::string raw;                 // every byte the engine sent

private:
    void takeOutput() {
        const std::string bytes = far->take();
        raw += bytes;
        parser.feed(bytes);
    }
    StepResult run(StepResult (*step)(transferHandle), const Peer& peer, int limit);
    testsupport::TemporaryDirectory directory_{"transfer"};
};

// `count` bytes of a repeatable pseudo-random pattern.
std::string patternBytes(size_t count, uint32_t seed = 1);

}  // namespace transfer
