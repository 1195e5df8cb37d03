// The ZModem state of one transfer: the context that the framing layer, the
// receiver and the transmitter keep their progress in. Its first field points
// to the generic TransferRecord.
#pragma once
#include <cstdint>

#include "comms/timer.h"
#include "transfer/transfer_record.h"
#include "transfer/transfer_status.h"
#include "transfer/transfer_ticks.h"

namespace transfer {

constexpr int ATTENTION_SIZE = 32;
// How long the answer to ZFIN is waited for (and, by the transmitter, the
// answer to ZEOF once its output has drained), and how often the receiver
// sends ZFIN while it waits for the sender's "OO".
constexpr uint16_t FIN_TIMEOUT = TWENTY_SECONDS_TICKS;
constexpr uint8_t FIN_RETRIES = 3;
// How long a line must be silent to count as quiet: after a request for
// data, a quiet line means the request went astray and the sender waits too.
constexpr uint16_t QUIET_LINE_TICKS = TWO_SECONDS_TICKS;

// States of the header hunt.
enum : uint16_t {
    hsIdle = 0,      // waiting for ZPAD
    hsPad = 1,       // ZPAD seen
    hsZdle = 2,      // ZPAD ZDLE seen, format letter awaited
    hsBinary16 = 3,  // reading a binary header with CRC-16
    hsBinary32 = 4,  // reading a binary header with CRC-32
    hsHex = 5,       // reading a hex header
    hsComplete = 6,
};

struct ZmodemContext {
    TransferRecord* record = nullptr;
    uint8_t useCrc32 = 1;   // the frame being sent uses CRC-32
    uint8_t sendCrc32 = 1;  // binary headers and data go out with CRC-32
    uint32_t headerPosition = 0;
    char attention[ATTENTION_SIZE] = {};
    uint8_t conversion = 0;
    uint8_t management = 5;
    uint8_t transport = 0;
    uint8_t keepManagement = 0;
    uint8_t resumeFiles = 0;
    uint16_t finTimeout = FIN_TIMEOUT;
    uint8_t finRetries = FIN_RETRIES;
    uint8_t lastHeaderType = 0;
    uint16_t state = 0;
    uint16_t huntState = hsIdle;
    comms::Timer stateTimer;
    // Runs out once the line has been silent for a while: re-armed whenever
    // the header hunt finds bytes.
    comms::Timer quietTimer;
    uint16_t escapedLength = 0;
    uint8_t endOfFile = 0;
    uint8_t frameEnd = 0;
    uint8_t nibblePending = 0;
    uint8_t zdlePending = 0;
    uint8_t replyType = 0;
    uint16_t hexIndex = 0;
    uint16_t binaryIndex = 0;
    uint16_t subpacketPhase = 0;
    uint8_t fileActive = 0;
    uint8_t canCount = 0;
    StatusCode savedStatus = 0;
    uint8_t largeBuffers = 0;
    uint16_t dataCapacity = 0;  // the bytes dataBuffer holds: the longest subpacket taken
    uint8_t blockReduced = 0;
    uint16_t blocksSinceReduce = 0;
    // Where the frame being sent began, and whether any of its data has
    // gone out yet: a resend request for that place that comes before the
    // data is one already answered.
    uint32_t frameStart = 0;
    bool frameHasData = false;
    uint8_t* dataBuffer = nullptr;
    uint16_t dataLength = 0;
    uint8_t* sendBuffer = nullptr;
    uint8_t rxHeader[5] = {};  // P0..P3, then the type
    uint8_t txHeader[4] = {};  // P0..P3
    uint16_t receiverBuffer = 0;
    uint8_t lastSent = 0;
    // The CRC of the frame being read, kept apart from the record's
    // runningCrc (the frame being sent): a header can arrive in pieces while
    // a prepared subpacket waits to go out.
    uint32_t readCrc = 0;
    uint8_t readCrc32 = 1;  // the frame being read uses CRC-32
    // The line end of the last hex header read that has not passed yet
    // (bits of HexLineEnd): a subpacket after the header starts once it has.
    uint8_t hexTrailer = 0;

    // Progress of the readers between calls: the high digit of a hex byte
    // (times 16), and the CRC bytes counted after a subpacket's frame end
    // with the status that frame end gave.
    uint8_t hexAccumulator = 0;
    uint8_t crcBytesRead = 0;
    StatusCode frameEndStatus = 0;

    // Receiver: start transferClock with the next ZRPOS (the first of a
    // file); the 'O' bytes seen after our ZFIN.
    bool startClockOnPosition = false;
    uint8_t overCount = 0;
    bool hostSpoke = false;  // after our ZFIN, a byte other than the sender's "OO"

    // Transmitter: the current file's transferClock runs; data bytes sent
    // since the last ZDATA header; why the directory search ended the list,
    // when it failed.
    bool clockRunning = false;
    uint16_t bytesSinceAck = 0;
    StatusCode searchStatus = 0;
};

// Buffer sizes by `largeBuffers`.
constexpr uint16_t DATA_BUFFER_SIZES[2] = {1024, 8192};
constexpr uint16_t SEND_BUFFER_SIZES[2] = {2048, 16384};
// Room for a frame end and CRC behind an escaped subpacket.
constexpr uint16_t SUBPACKET_TRAILER_ROOM = 30;

// The type of the last received header and its data bytes as a position.
inline uint8_t rxType(const ZmodemContext& z) { return z.rxHeader[4]; }
inline uint32_t rxPosition(const ZmodemContext& z) {
    return uint32_t(z.rxHeader[0]) | uint32_t(z.rxHeader[1]) << 8 | uint32_t(z.rxHeader[2]) << 16 |
           uint32_t(z.rxHeader[3]) << 24;
}
inline void setTxPosition(ZmodemContext& z, uint32_t position) {
    z.txHeader[0] = uint8_t(position);
    z.txHeader[1] = uint8_t(position >> 8);
    z.txHeader[2] = uint8_t(position >> 16);
    z.txHeader[3] = uint8_t(position >> 24);
}

}  // namespace transfer
