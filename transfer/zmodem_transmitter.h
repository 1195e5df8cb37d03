// The ZModem transmitter: a non-blocking state machine that starts the
// remote receiver, offers every file the send pattern names, streams the
// data from the position the receiver asks for (halving its block size after
// a resend request and restoring it after five good blocks), and ends each
// file with ZEOF and the batch with ZFIN / "OO".
#pragma once
#include <cstdint>

#include "transfer/transfer_ticks.h"
#include "transfer/zmodem_context.h"
#include "transfer/zmodem_step.h"

namespace transfer {

// Transmitter states (`state`).
enum : uint16_t {
    tsStart = 0,
    tsWaitInit = 1,
    tsNextFile = 2,
    tsSendFileInfo = 3,
    tsWaitFilePos = 4,
    tsSendDataHeader = 5,
    tsReadBlock = 6,
    tsSendBlock = 7,
    tsWaitAck = 8,
    tsSendEof = 9,
    tsDrainEof = 10,
    tsWaitEofReply = 11,
    tsSendFin = 12,
    tsWaitFin = 13,
    tsAbort = 14,
    tsFinish = 15,
    tsDone = 16,
};

// Progress-report interval while the output drains after ZEOF.
constexpr uint16_t REPORT_DRAIN_TICKS = ONE_SECOND_TICKS;
// The smallest block size a resend request brings the transmitter down to.
constexpr uint16_t MIN_BLOCK_SIZE = 256;

void transmitterStart(transferHandle handle);
StepResult transmitterStep(transferHandle handle);

// The ZFILE information subpacket of the current file into dataBuffer.
void buildFileInfo(transferHandle handle);
// Takes the buffer size and CRC-32 capability from the ZRINIT in rxHeader.
void applyReceiverCaps(transferHandle handle);

}  // namespace transfer
