// The ZModem transmitter state machine: one function for each state, given
// to the shared step through the transmitter's state table.
#include "transfer/zmodem_transmitter.h"

#include <cstdio>
#include <cstring>

#include "comms/port_ops.h"
#include "comms/text_support.h"
#include "comms/timer.h"
#include "transfer/file_hooks.h"
#include "transfer/transfer_time.h"
#include "transfer/zmodem_framing.h"
#include "transfer/zmodem_protocol.h"

namespace transfer {

using comms::commStatus;

namespace {

constexpr uint16_t EOF_RETRY_LIMIT = 20;
// Blocks read after a resend request before the block size is full again.
constexpr uint16_t REDUCED_BLOCKS = 4;
constexpr char START_COMMAND[] = "rz\r";

// ------------------------------------------------------------------ helpers

void upperFileName(TransferRecord& r) { comms::upperString(r.fileName, r.fileName); }

// A ZNAK that leaves the subpacket prepared for sending intact: its CRC is
// kept in the record's register, which the header would otherwise take.
void sendNak(ZmodemContext& z, TransferRecord& r) {
    const uint32_t crc = r.runningCrc;
    const uint8_t crc32 = z.useCrc32;
    const uint8_t last = z.lastSent;
    sendBinaryHeader(&z, ZNAK);
    r.runningCrc = crc;
    z.useCrc32 = crc32;
    z.lastSent = last;
}

// One more failed wait: false, after `code` is reported, when more than
// `retryLimit` have failed in a row.
bool retriesLeft(ZmodemContext& z, TransferRecord& r, StatusCode code) {
    ++r.retryCount;
    ++r.errorCount;
    if (r.retryCount <= r.retryLimit) return true;
    comms::deviceLayer.reportError(r.port, code);
    z.state = tsAbort;
    return false;
}

// The receiver is done with the file being sent (after it was closed).
void fileDone(ZmodemContext& z, TransferRecord& r) {
    r.fileEventHook(&z, FILE_TX_DONE);
    z.state = tsNextFile;
}

// The position a ZRPOS asks for. One past the end of the file (any value
// may come) is its end: the file ends there with an empty last subpacket and
// a ZEOF at its size, and nothing past it is read.
uint32_t requestedPosition(const ZmodemContext& z, const TransferRecord& r) {
    const uint32_t position = rxPosition(z);
    return position > r.fileSize ? r.fileSize : position;
}

// Data goes on from the position the receiver asked for.
void moveToRequestedPosition(ZmodemContext& z, TransferRecord& r) {
    r.filePosition = requestedPosition(z, r);
    r.bytesTransferred = r.filePosition;
    r.bytesRemaining = r.fileSize - r.bytesTransferred;
}

// The receiver asks for data again: the frame restarts at the requested
// position with a smaller block size, and what is still queued is dropped.
void resend(ZmodemContext& z, TransferRecord& r) {
    moveToRequestedPosition(z, r);
    if (r.blockSize > MIN_BLOCK_SIZE) {
        r.blockSize = static_cast<uint16_t>(r.blockSize / 2 < MIN_BLOCK_SIZE ? MIN_BLOCK_SIZE : r.blockSize / 2);
    }
    z.blockReduced = 1;
    z.blocksSinceReduce = 0;
    comms::portFlushTx(r.port);
    z.state = tsSendDataHeader;
}

// A receiver may ask for the same place more than once before it sees the
// new frame. The frame already starts there: a second ZDATA header with no
// data after the first would read as damaged data and be asked for again.
bool repeatsTheAnsweredRequest(const ZmodemContext& z, const TransferRecord& r) {
    return !z.frameHasData && requestedPosition(z, r) == z.frameStart;
}

// The answers that end or restart a file's data in every state that waits
// during it: true when `type` was one of them. `countError`: a resend
// request counts as an error.
bool cancelOrResend(ZmodemContext& z, TransferRecord& r, uint8_t type, bool countError) {
    if (type == ZABORT || type == ZCAN) {
        comms::deviceLayer.reportError(r.port, ST_CANCEL);
        z.state = tsAbort;
        return true;
    }
    if (type != ZRPOS) return false;
    resend(z, r);
    if (countError) ++r.errorCount;
    return true;
}

void sendFileInfo(ZmodemContext& z) {
    sendBinaryHeader(&z, ZFILE);
    z.frameEnd = ZCRCW;
    prepareDataSubpacket(&z, z.dataBuffer, z.dataLength);
    sendDataSubpacket(&z);
}

// The block size comes back to full in one step on the fifth block read
// after the last reduction.
void restoreBlockSize(ZmodemContext& z, TransferRecord& r) {
    if (!z.blockReduced || ++z.blocksSinceReduce <= REDUCED_BLOCKS) return;
    z.blockReduced = 0;
    if (DATA_BUFFER_SIZES[z.largeBuffers] > r.blockSize) r.blockSize = DATA_BUFFER_SIZES[z.largeBuffers];
}

// The prepared subpacket goes out once the transmit ring can take all of
// it, so that the step never waits inside a write.
void sendBlockWhenRoom(ZmodemContext& z, TransferRecord& r) {
    if (comms::portTxFree(r.port) <= z.escapedLength + SUBPACKET_TRAILER_ROOM) return;
    sendDataSubpacket(&z);
    z.frameHasData = true;
    if (z.endOfFile) {
        z.state = tsSendEof;
        r.retryCount = 0;
    } else if (z.frameEnd == ZCRCW) {
        comms::timerSet(z.stateTimer, r.sendTimeout);
        z.state = tsWaitAck;
    } else {
        z.state = tsReadBlock;
    }
    r.progressChanged = true;
}

// ------------------------------------------------------------------- states

void start(ZmodemContext& z, TransferRecord& r) {
    z.canCount = 0;
    std::memcpy(z.attention, START_COMMAND, sizeof START_COMMAND);
    sendAttention(&z);
    std::memset(z.attention, 0, ATTENTION_SIZE);
    setTxPosition(z, 0);
    sendHexHeader(&z, ZRQINIT);
    r.retryCount = 0;
    armHeaderTimer(z, r);
    z.state = tsWaitInit;
    z.huntState = hsIdle;
}

void waitInit(ZmodemContext& z, TransferRecord& r) {
    if (timedOutOrBadHeader()) {
        if (retriesLeft(z, r, ST_NO_HANDSHAKE)) {
            sendHexHeader(&z, ZRQINIT);
            armHeaderTimer(z, r);
        }
    } else if (headerReady()) {
        const uint8_t type = rxType(z);
        if (type == ZRINIT) {
            applyReceiverCaps(&z);
            z.state = tsNextFile;
        } else if (type == ZCHALLENGE) {
            std::memcpy(z.txHeader, z.rxHeader, sizeof z.txHeader);
            sendHexHeader(&z, ZACK);
        } else if (type != ZRQINIT) {
            sendHexHeader(&z, ZNAK);
        }
    }
}

void nextFile(ZmodemContext& z, TransferRecord& r) {
    if (!r.nextFileHook(&z, r.fileName)) {
        z.searchStatus = commStatus;
        z.state = tsSendFin;
        return;
    }
    z.fileActive = 1;
    // Turned to upper case here and again by buildFileInfo: so intended.
    upperFileName(r);
    r.fileEventHook(&z, FILE_TX_START);
    r.openSendHook(&z);
    if (commStatus != 0) {
        sendCancel(&z);
        z.state = tsAbort;
        return;
    }
    z.clockRunning = true;
    comms::timerSet(r.transferClock, 0);
    z.txHeader[ZF3] = 0;
    z.txHeader[ZF2] = 0;
    z.txHeader[ZF1] = z.management;
    z.txHeader[ZF0] = z.resumeFiles ? ZCRESUM : 0;
    buildFileInfo(&z);
    r.progressChanged = true;  // buildFileInfo set it already: intended
    z.state = tsSendFileInfo;
}

void sendFileInformation(ZmodemContext& z, TransferRecord& r) {
    sendFileInfo(z);
    r.bytesTransferred = 0;
    r.bytesRemaining = 0;
    r.retryCount = 0;
    armHeaderTimer(z, r);
    z.state = tsWaitFilePos;
    z.huntState = hsIdle;
}

// The receiver's answer to ZFILE: where to start, skip it, or the CRC of
// the file first.
void filePositionHeader(ZmodemContext& z, TransferRecord& r) {
    const uint8_t type = rxType(z);
    if (type == ZSKIP) {
        commStatus = ST_SKIP_FILE;
        reportProgress(&z, false, false);
        commStatus = 0;
        r.closeSendHook(&z);
        r.fileEventHook(&z, FILE_TX_SKIPPED);
        z.state = tsNextFile;
    } else if (type == ZRPOS) {
        moveToRequestedPosition(z, r);
        z.state = tsSendDataHeader;
    } else if (type == ZCRC) {
        const uint32_t crc = fileCrc32(&z, r.fileName, 0);
        if (commStatus == 0) {
            setTxPosition(z, crc);
            sendHexHeader(&z, ZCRC);
        } else {
            z.state = tsAbort;
        }
    }
}

void waitFilePos(ZmodemContext& z, TransferRecord& r) {
    if (timedOutOrBadHeader()) {
        if (retriesLeft(z, r, comms::STATUS_TIMED_OUT)) {
            sendFileInfo(z);
            armHeaderTimer(z, r);
        }
    } else if (headerReady()) {
        filePositionHeader(z, r);
    }
}

void sendDataHeader(ZmodemContext& z, TransferRecord& r) {
    z.bytesSinceAck = 0;
    r.retryCount = 0;
    setTxPosition(z, r.filePosition);
    sendBinaryHeader(&z, ZDATA);
    z.frameStart = r.filePosition;
    z.frameHasData = false;
    z.state = tsReadBlock;
}

void readBlock(ZmodemContext& z, TransferRecord& r) {
    restoreBlockSize(z, r);
    z.dataLength = r.blockSize;
    z.endOfFile = r.readBlockHook(&z, z.dataBuffer, z.dataLength) ? 1 : 0;
    if (commStatus != 0) {
        sendCancelKeepingStatus(&z, commStatus);
        z.state = tsAbort;
        return;
    }
    if (z.receiverBuffer != 0) z.bytesSinceAck = static_cast<uint16_t>(z.bytesSinceAck + z.dataLength);
    if (z.endOfFile) {
        z.frameEnd = ZCRCE;
    } else if (z.receiverBuffer != 0 && z.bytesSinceAck >= z.receiverBuffer) {
        z.frameEnd = ZCRCW;
    } else {
        z.frameEnd = ZCRCG;
    }
    prepareDataSubpacket(&z, z.dataBuffer, z.dataLength);
    // A whole minute (sendTimeout, 1092 ticks) for room in the transmit
    // ring while nothing comes back: so intended.
    comms::timerSet(z.stateTimer, r.sendTimeout);
    r.retryCount = 0;
    z.state = tsSendBlock;
}

void sendBlock(ZmodemContext& z, TransferRecord& r) {
    if (commStatus == ST_HUNTING) {
        sendBlockWhenRoom(z, r);
    } else if (commStatus == comms::STATUS_TIMED_OUT) {
        // No room for sendTimeout ticks while nothing came back.
        comms::deviceLayer.reportError(r.port, comms::STATUS_NO_ROOM);
        z.state = tsAbort;
    } else if (commStatus == ST_BAD_CRC) {
        sendNak(z, r);
    } else if (headerReady()) {
        const uint8_t type = rxType(z);
        if (type == ZRPOS && repeatsTheAnsweredRequest(z, r)) return;
        if (type == ZRINIT || type == ZSKIP) {
            r.closeSendHook(&z);
            commStatus = 0;
            fileDone(z, r);
        } else if (!cancelOrResend(z, r, type, true) && type != ZACK) {
            sendNak(z, r);
        }
    }
}

// After a ZCRCW subpacket. A silence or a bad header starts a new frame at
// filePosition, past the unacknowledged subpacket: a receiver that missed
// it answers with ZRPOS.
void waitAck(ZmodemContext& z, TransferRecord& r) {
    if (timedOutOrBadHeader()) {
        ++r.errorCount;
        z.state = tsSendDataHeader;
    } else if (headerReady()) {
        const uint8_t type = rxType(z);
        if (type == ZACK) {
            z.state = tsSendDataHeader;
        } else if (!cancelOrResend(z, r, type, true)) {
            sendBinaryHeader(&z, ZNAK);
        }
    }
}

void sendEof(ZmodemContext& z, TransferRecord& r) {
    setTxPosition(z, r.filePosition);
    sendBinaryHeader(&z, ZEOF);
    comms::timerSet(z.stateTimer, r.sendTimeout);
    z.state = tsDrainEof;
    comms::timerSet(r.reportTimer, REPORT_DRAIN_TICKS);
}

void drainEof(ZmodemContext& z, TransferRecord& r) {
    if (comms::portTxPending(r.port) != 0) {
        if (comms::timerExpired(z.stateTimer)) {
            commStatus = comms::STATUS_TIMED_OUT;
            z.state = tsAbort;
        }
    } else {
        z.state = tsWaitEofReply;
        z.huntState = hsIdle;
        comms::timerSet(z.stateTimer, z.finTimeout);
    }
}

// A resend request after ZEOF is not counted as an error: so intended.
void waitEofReply(ZmodemContext& z, TransferRecord& r) {
    if (timedOutOrBadHeader()) {
        ++r.retryCount;
        ++r.errorCount;
        z.state = r.retryCount > EOF_RETRY_LIMIT ? tsAbort : tsSendEof;
    } else if (headerReady()) {
        const uint8_t type = rxType(z);
        if (type == ZRPOS && repeatsTheAnsweredRequest(z, r)) return;
        if (type == ZRINIT || type == ZSKIP) {
            r.closeSendHook(&z);
            fileDone(z, r);
        } else if (!cancelOrResend(z, r, type, false) && type != ZACK) {
            sendBinaryHeader(&z, ZNAK);
        }
    }
}

void sendFin(ZmodemContext& z, TransferRecord& r) {
    setTxPosition(z, r.filePosition);
    sendHexHeader(&z, ZFIN);
    comms::timerSet(z.stateTimer, z.finTimeout);
    r.retryCount = 0;
    z.state = tsWaitFin;
    z.huntState = hsIdle;
}

// A missing answer to ZFIN ends the batch normally; ZFIN is not sent again.
void waitFin(ZmodemContext& z, TransferRecord& r) {
    if (timedOutOrBadHeader()) {
        commStatus = 0;
        z.state = tsFinish;
    } else if (headerReady()) {
        if (rxType(z) == ZFIN) {
            comms::deviceLayer.queueChar(r.port, 'O');
            comms::deviceLayer.queueChar(r.port, 'O');
            z.state = tsFinish;
        } else {
            commStatus = 0;
            z.state = tsAbort;
        }
    }
}

void abortTransfer(ZmodemContext& z, TransferRecord& r) {
    if (z.fileActive) {
        r.closeSendHook(&z);
        r.fileEventHook(&z, FILE_TX_ABORTED);
    }
    z.state = tsFinish;
    comms::portFlushTx(r.port);
}

void finish(ZmodemContext& z, TransferRecord& r) {
    // Emptying the ring may raise a dropped receive flow line, which resets
    // commStatus: the transfer keeps the status that ended it.
    const StatusCode ending = commStatus;
    comms::portFlushRx(r.port);
    commStatus = ending;
    endProgress(&z);
    r.port->stripClass = false;
    z.state = tsDone;
    if (commStatus == 0 && !z.fileActive) {
        commStatus = z.searchStatus != 0 ? z.searchStatus : StatusCode{ST_NO_MATCHING_FILES};
    }
    z.clockRunning = false;
}

// Before each progress report: the time the current file has taken.
void noteElapsed(ZmodemContext& z, TransferRecord& r) {
    r.elapsedTicks = z.clockRunning ? comms::timerElapsed(r.transferClock) : 0;
}

// The transmitter's states. Waiting for the ZACK after a ZCRCW hunts for
// headers but does not count as waiting: so intended.
constexpr StateMachine makeTransmitter() {
    using enum StateInput;
    using enum StepResult;
    StateMachine m{.firstState = tsStart, .abortState = tsAbort, .beforeReport = noteElapsed};
    m.set(tsStart, start, None, Again);
    m.set(tsWaitInit, waitInit, Headers, Waiting);
    m.set(tsNextFile, nextFile, None, Again);
    m.set(tsSendFileInfo, sendFileInformation, None, Again);
    m.set(tsWaitFilePos, waitFilePos, Headers, Waiting);
    m.set(tsSendDataHeader, sendDataHeader, None, Again);
    m.set(tsReadBlock, readBlock, None, Waiting);
    m.set(tsSendBlock, sendBlock, Headers, Waiting);
    m.set(tsWaitAck, waitAck, Headers, Again);
    m.set(tsSendEof, sendEof, None, Again);
    m.set(tsDrainEof, drainEof, None, Waiting, REPORT_DRAIN_TICKS);
    m.set(tsWaitEofReply, waitEofReply, Headers, Waiting);
    m.set(tsSendFin, sendFin, None, Again);
    m.set(tsWaitFin, waitFin, Headers, Waiting);
    m.set(tsAbort, abortTransfer, None, Again);
    m.set(tsFinish, finish, None, Again);
    m.set(tsDone, nullptr, None, Finished);
    return m;
}

constexpr StateMachine TRANSMITTER = makeTransmitter();

}  // namespace

void transmitterStart(transferHandle handle) {
    TransferRecord& r = recordOf(handle);
    r.firstSearch = true;
    startSteps(handle, tsStart);
    r.progressChanged = false;
    handle->fileActive = 0;
    handle->searchStatus = 0;
    commStatus = 0;
}

StepResult transmitterStep(transferHandle handle) { return runStep(handle, TRANSMITTER); }

void applyReceiverCaps(transferHandle handle) {
    handle->receiverBuffer = static_cast<uint16_t>(handle->rxHeader[ZP0] | handle->rxHeader[ZP1] << 8);
    handle->sendCrc32 = (handle->rxHeader[ZF0] & CANFC32) ? 1 : 0;
}

void buildFileInfo(transferHandle handle) {
    TransferRecord& r = recordOf(handle);
    uint8_t* info = handle->dataBuffer;
    std::memset(info, 0, DATA_BUFFER_SIZES[0]);
    upperFileName(r);
    char name[FILE_NAME_SIZE];
    if (r.transferOptions & XFER_SEND_FULL_PATH) {
        std::snprintf(name, sizeof name, "%s", r.fileName);
    } else {
        comms::fileNamePart(r.fileName, name);
    }
    size_t length = 0;
    for (const char* p = name; *p != 0; ++p) {
        char c = *p;
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '\\') c = '/';
        info[length++] = static_cast<uint8_t>(c);
    }
    info[length++] = 0;
    length += static_cast<size_t>(std::snprintf(reinterpret_cast<char*>(info + length), 11, "%lu",
                                                static_cast<unsigned long>(r.fileSize)));
    if (r.fileTime != 0) {
        info[length++] = ' ';
        octalField(dosTimeToUnix(r.fileTime), reinterpret_cast<char*>(info + length));
        length += 13;
    }
    handle->dataLength = static_cast<uint16_t>(length);
    r.bytesRemaining = r.fileSize;
    r.bytesTransferred = 0;
    r.progressChanged = true;
}

}  // namespace transfer
