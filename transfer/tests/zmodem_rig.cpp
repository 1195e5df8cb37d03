/*
 * Sets up and tears down one ZModem test machine. The constructor resets and starts the
 * communications library on an in-memory cable, opens COM1 at 115200 and creates the transfer, and
 * ready_ becomes true only if every stage succeeds. Bytes the engine sends reach the far end of
 * the cable, where takeOutput appends them to raw and feeds the parser. output() and run() both
 * add the parsed frames to seen, and run() also steps the engine and hands each frame to the peer,
 * which may answer through send().
 */
#include "transfer/tests/zmodem_rig.h"

#include "comms/port_ops.h"
#include "comms/serial_line.h"
#include "comms/uart_layer.h"
#include "transfer/file_hooks.h"
#include "transfer/zmodem_receiver.h"
#include "transfer/zmodem_transmitter.h"

namespace transfer {

ZmodemRig::ZmodemRig(uint32_t idleStepMicros) : machine(idleStepMicros) {
    // Each early return leaves ready_ false.
    if (!directory_.made()) return;
    comms::resetCommunications();
    far = testsupport::comCable(0);
    if (!comms::startCommunications()) return;
    resetTransferStartup();
    transferStartup();
    comms::portOpen(&port, 0, 115200);
    if (comms::commStatus != 0) return;
    createZmodem(handle, port, defaultTransferOptions);
    ready_ = comms::commStatus == 0 && handle != nullptr;
}

ZmodemRig::~ZmodemRig() {
    // record() reads through handle, so a null handle is checked first.
    if (handle != nullptr && record().fileOpen) closeReceivedFile(handle);
    destroyZmodem(handle);
    comms::resetCommunications();
}

void ZmodemRig::settle() { testsupport::runMachine(2000); }

void ZmodemRig::takeOutput() {
    const std::string bytes = far->take();
    raw += bytes;
    parser.feed(bytes);
}

std::vector<wire::Frame> ZmodemRig::output() {
    settle();
    takeOutput();
    std::vector<wire::Frame> frames = parser.take();
    seen.insert(seen.end(), frames.begin(), frames.end());
    return frames;
}

StepResult ZmodemRig::run(StepResult (*step)(transferHandle), const Peer& peer, int limit) {
    StepResult result = StepResult::Again;
    for (int i = 0; i < limit; ++i) {
        result = step(handle);
        // Take what was sent now and then; the UART drains it meanwhile.
        if ((i & 7) == 0 || result == StepResult::Finished) {
            takeOutput();
            wire::Frame f;
            while (parser.next(f)) {
                seen.push_back(f);
                // The peer may be empty (a test passes nullptr); the frames are still recorded in
                // seen.
                if (peer) peer(f);
            }
        }
        if (result == StepResult::Finished) break;
    }
    // Bytes still leaving the UART when the loop ends are flushed and handed on here.
    settle();
    takeOutput();
    wire::Frame f;
    while (parser.next(f)) {
        seen.push_back(f);
        if (peer) peer(f);
    }
    return result;
}

StepResult ZmodemRig::runReceiver(const Peer& peer, int limit) { return run(receiverStep, peer, limit); }
StepResult ZmodemRig::runTransmitter(const Peer& peer, int limit) { return run(transmitterStep, peer, limit); }

void ZmodemRig::abortWhenTheRingHoldsTheFarEndBack() {
    comms::setUartFifo(testsupport::COM_BASES[0], true, 8);
    comms::portSetHwFlow(port, port->rxSize / 2, port->rxSize / 4, comms::FLOW_RTS | comms::FLOW_CTS);
    // The abort check is a captureless lambda, so it reaches the port through this static; the
    // latest rig to call this sets it.
    static comms::Port* heldPort;
    heldPort = port;
    port->abortCheck = [] { return heldPort->hwRxStopped; };
}

}  // namespace transfer
