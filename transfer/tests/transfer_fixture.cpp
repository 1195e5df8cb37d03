#include "transfer/tests/transfer_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "comms/port_ops.h"
#include "comms/serial_line.h"
#include "transfer/file_hooks.h"
#include "transfer/zmodem_framing.h"
#include "transfer/zmodem_receiver.h"
#include "transfer/zmodem_transmitter.h"

namespace transfer {

namespace fs = std::filesystem;

void TransferTest::SetUp() {
    ASSERT_TRUE(directory_.made());
    comms::resetCommunications();
    far = testsupport::comCable(0);
    ASSERT_TRUE(comms::startCommunications());
    resetTransferStartup();
    transferStartup();
    comms::portOpen(&port, 0, 115200);
    ASSERT_EQ(comms::commStatus, 0);
    createZmodem(handle, port, defaultTransferOptions);
    ASSERT_EQ(comms::commStatus, 0);
}

void TransferTest::TearDown() {
    if (handle != nullptr && record().fileOpen) closeReceivedFile(handle);
    destroyZmodem(handle);
    comms::resetCommunications();
}

void TransferTest::settle() { testsupport::runMachine(2000); }

std::vector<wire::Frame> TransferTest::output() {
    settle();
    takeOutput();
    std::vector<wire::Frame> frames = parser.take();
    seen.insert(seen.end(), frames.begin(), frames.end());
    return frames;
}

StepResult TransferTest::run(StepResult (*step)(transferHandle), const Peer& peer, int limit) {
    StepResult result = StepResult::Again;
    for (int i = 0; i < limit; ++i) {
        result = step(handle);
        // Take what was sent now and then; the UART drains it meanwhile.
        if ((i & 7) == 0 || result == StepResult::Finished) {
            takeOutput();
            wire::Frame f;
            while (parser.next(f)) {
                seen.push_back(f);
                if (peer) peer(f);
            }
        }
        if (result == StepResult::Finished) break;
    }
    settle();
    takeOutput();
    wire::Frame f;
    while (parser.next(f)) {
        seen.push_back(f);
        if (peer) peer(f);
    }
    return result;
}

StepResult TransferTest::runReceiver(const Peer& peer, int limit) { return run(receiverStep, peer, limit); }
StepResult TransferTest::runTransmitter(const Peer& peer, int limit) { return run(transmitterStep, peer, limit); }

std::string TransferTest::readFile(const std::string& name) const {
    std::ifstream in(fs::path(dir()) / name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void TransferTest::writeFile(const std::string& name, const std::string& data) const {
    std::ofstream out(fs::path(dir()) / name, std::ios::binary);
    out << data;
}

bool TransferTest::exists(const std::string& name) const { return fs::exists(fs::path(dir()) / name); }

std::string patternBytes(size_t count, uint32_t seed) {
    std::string s(count, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < count; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

}  // namespace transfer
