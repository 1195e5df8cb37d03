// A fresh machine with a UART on an in-memory cable, the communications
// library and the transfer engine started on it, a ZModem transfer created on
// COM1, and a temporary current directory. The caller plays the far end; the
// manual clock advances whenever the program idles, so protocol timeouts
// pass at once. The tests and the fuzz targets start from it.
#pragma once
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

class ZmodemRig {
public:
    // Every idle wait moves the clock on by `idleStepMicros`.
    explicit ZmodemRig(uint32_t idleStepMicros);
    // Closes a file left open, ends the transfer and the communications
    // library, and removes the directory.
    ~ZmodemRig();
    ZmodemRig(const ZmodemRig&) = delete;
    ZmodemRig& operator=(const ZmodemRig&) = delete;

    // The directory was made and the transfer created.
    bool ready() const { return ready_; }

    // Everything the engine has sent since the last call, taken apart.
    std::vector<wire::Frame> output();
    // Bytes from the far end.
    void send(const std::string& bytes) { far->send(bytes); }
    // Lets the machine move bytes both ways for a while.
    void settle();

    // Steps the receiver (or transmitter) until it finishes or `limit` steps
    // have run; `peer` sees each frame the engine sent and answers.
    using Peer = std::function<void(const wire::Frame&)>;
    StepResult runReceiver(const Peer& peer, int limit = 200000);
    StepResult runTransmitter(const Peer& peer, int limit = 200000);

    // Hardware flow control on the port (FIFO trigger 8, RTS and CTS, the
    // ring stopping the far end at half full), and an abort asked for as
    // soon as the ring holds the far end back.
    void abortWhenTheRingHoldsTheFarEndBack();

    std::string dir() const { return directory_.path(); }
    TransferRecord& record() { return recordOf(handle); }

private:
    testsupport::TemporaryDirectory directory_{"transfer"};

public:
    testsupport::HeadlessMachine machine;
    pc::ManualClock& clock = machine.clock;
    std::shared_ptr<pc::MemoryFarEnd> far;
    comms::Port* port = nullptr;
    transferHandle handle = nullptr;
    wire::Parser parser;
    std::vector<wire::Frame> seen;  // every frame the engine sent
    std::string raw;                 // every byte the engine sent

private:
    void takeOutput();
    StepResult run(StepResult (*step)(transferHandle), const Peer& peer, int limit);
    bool ready_ = false;
};

}  // namespace transfer
