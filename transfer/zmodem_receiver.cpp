// The ZModem receiver state machine: one function for each state, given to
// the shared step through the receiver's state table.
#include "transfer/zmodem_receiver.h"

#include <cerrno>
#include <cstring>

#include "comms/port_ops.h"
#include "comms/system_support.h"
#include "comms/timer.h"
#include "transfer/file_hooks.h"
#include "transfer/zmodem_framing.h"
#include "transfer/zmodem_protocol.h"

namespace transfer {

using comms::commStatus;

namespace {

// ------------------------------------------------------------------ helpers

void giveUp(ZmodemContext& z, const TransferRecord& r, StatusCode code) {
    comms::deviceLayer.reportError(r.port, code);
    z.state = rsAbort;
}

// One more error during data: false while retries are left; after 20 the
// cancel sequence goes out and the transfer ends.
bool tooManyErrors(ZmodemContext& z, TransferRecord& r) {
    ++r.errorCount;
    ++r.retryCount;
    if (r.retryCount <= DATA_RETRY_LIMIT) return false;
    sendCancel(&z);
    giveUp(z, r, ST_TOO_MANY_ERRORS);
    return true;
}

// An unexpected header or a bad position during data: the sender is asked
// again from the last good position, or the transfer ends after 20 tries.
void retryOrGiveUp(ZmodemContext& z, TransferRecord& r) {
    if (tooManyErrors(z, r)) return;
    sendAttention(&z);
    z.state = rsSendPosition;
}

// Nothing (or nothing sound) came while waiting for data: the position is
// asked for again, or the transfer ends after `retryLimit` tries.
void askAgainOrGiveUp(ZmodemContext& z, TransferRecord& r) {
    ++r.retryCount;
    ++r.errorCount;
    if (r.retryCount > r.retryLimit) {
        giveUp(z, r, ST_NO_HANDSHAKE);
    } else {
        z.state = rsSendPosition;
    }
}

void startSubpacket(ZmodemContext& z) {
    z.dataLength = 0;
    z.subpacketPhase = 0;
}

// The data bytes of our ZRINIT, which our ZACK to a ZSINIT repeats.
void setReceiverCaps(ZmodemContext& z) {
    z.txHeader[0] = z.txHeader[1] = z.txHeader[2] = 0;
    z.txHeader[3] = RECEIVER_CAPABILITIES;
}

// A complete file: closed with the sender's date, and the next invited. A
// file that could not be written to the end ends the transfer.
void completeFile(ZmodemContext& z, TransferRecord& r) {
    r.closeReceiveHook(&z);
    if (commStatus != 0) {
        const StatusCode failure = commStatus;
        r.fileEventHook(&z, FILE_RX_FAILED);
        sendCancelKeepingStatus(&z, failure);
        z.state = rsAbort;
        return;
    }
    commStatus = z.savedStatus;
    r.fileEventHook(&z, commStatus == ST_END_OF_FILE ? FILE_RX_DONE : FILE_RX_FAILED);
    z.state = rsSendInit;
}

// A file that is not taken: the next invitation is a ZSKIP.
void refuseFile(ZmodemContext& z, TransferRecord& r) {
    z.replyType = ZSKIP;
    r.fileEventHook(&z, FILE_RX_REFUSED);
    r.progressChanged = true;
    z.state = rsSendInit;
}

// The subpacket after a ZFILE or ZSINIT header: a sound (or over-long) one
// leads to `next`, a bad one to a new invitation. True when the wait for it
// timed out and a ZNAK asked for it again.
bool readHeaderSubpacket(ZmodemContext& z, TransferRecord& r, uint16_t next) {
    if (comms::deviceLayer.charReady(r.port)) {
        if (readDataSubpacket(&z, z.dataBuffer)) {
            z.state = commStatus == ST_BAD_CRC ? uint16_t{rsSendInit} : next;
        } else if (commStatus == ST_CANCEL) {
            z.state = rsAbort;
        }
    } else if (comms::timerExpired(z.stateTimer)) {
        // The tenth silence gives up, without a report.
        if (++r.retryCount < r.retryLimit) {
            sendHexHeader(&z, ZNAK);
            armHeaderTimer(z, r);
            return true;
        }
        z.state = rsFinish;
    }
    return false;
}

// Stores the subpacket just read; a failed write cancels the transfer.
bool stored(ZmodemContext& z) {
    storeDataSubpacket(&z);
    if (commStatus == 0) return true;
    z.state = rsAbort;
    return false;
}

// A data subpacket has ended: stored and, by its frame end, acknowledged or
// followed by the wait for the next header; a bad one is asked for again.
void subpacketEnded(ZmodemContext& z, TransferRecord& r) {
    z.savedStatus = commStatus;
    switch (commStatus) {
    case ST_CANCEL:
        z.state = rsAbort;
        break;
    case ST_GOT_CRCE:
        if (stored(z)) {
            z.state = rsWaitAfterFrame;
            z.huntState = hsIdle;
            r.retryCount = 0;
        }
        break;
    case ST_GOT_CRCW:
    case ST_GOT_CRCQ:
        if (stored(z)) {
            setTxPosition(z, r.filePosition);
            sendHexHeader(&z, ZACK);
            if (z.savedStatus == ST_GOT_CRCW) {
                z.state = rsWaitData;
                z.huntState = hsIdle;
            }
        }
        break;
    case ST_GOT_CRCG:
        stored(z);
        break;
    default:  // a bad or over-long subpacket
        if (r.retryCount < DATA_RETRY_LIMIT) {
            sendAttention(&z);
            z.state = rsSendPosition;
        } else {
            giveUp(z, r, ST_GARBAGE);
        }
        break;
    }
    if (commStatus != 0) commStatus = z.savedStatus;
    r.progressChanged = true;
    startSubpacket(z);
}

// ------------------------------------------------------------------- states

void sendInit(ZmodemContext& z, TransferRecord&) {
    z.canCount = 0;
    setReceiverCaps(z);
    comms::timerSet(z.stateTimer, ZRINIT_DELAY);
    z.state = rsInitDelay;
}

void initDelay(ZmodemContext& z, TransferRecord& r) {
    if (!comms::timerExpired(z.stateTimer)) return;
    sendHexHeader(&z, z.replyType);
    z.replyType = ZRINIT;
    z.state = rsWaitHeader;
    z.huntState = hsIdle;
    armHeaderTimer(z, r);
}

// The header that opens an exchange, or a request answered at once.
void firstHeader(ZmodemContext& z, TransferRecord& r) {
    switch (rxType(z)) {
    case ZRQINIT:
        z.state = rsSendInit;
        break;
    case ZSINIT:
        r.retryCount = 0;
        startSubpacket(z);
        z.state = rsReadAttention;
        break;
    case ZFILE:
        z.conversion = z.rxHeader[ZF0];
        z.transport = z.rxHeader[ZF2];
        if (!z.keepManagement) z.management = z.rxHeader[ZF1];
        if (z.management == 0) z.management = ZMPROT;
        r.retryCount = 0;
        startSubpacket(z);
        z.state = rsReadFileInfo;
        break;
    case ZFIN:
    case ZCOMPL:
        r.retryCount = 0;
        z.state = rsSendFin;
        break;
    case ZFREECNT:
        setTxPosition(z, comms::diskFreeBytes(0));
        sendHexHeader(&z, ZACK);
        break;
    case ZCOMMAND:
        sendHexHeader(&z, ZNAK);
        break;
    default:
        break;
    }
}

void waitHeader(ZmodemContext& z, TransferRecord& r) {
    if (timedOutOrBadHeader()) {
        // The tenth failure ends the handshake: ten invitations in all. Its
        // report carries the class digit, which stripClass takes off.
        if (++r.retryCount < r.retryLimit) {
            z.state = rsSendInit;
        } else {
            comms::deviceLayer.reportError(r.port, comms::reported(ST_NO_HANDSHAKE));
            z.state = rsFinish;
        }
    } else if (headerReady()) {
        firstHeader(z, r);
        armHeaderTimer(z, r);
    }
}

void readFileInfo(ZmodemContext& z, TransferRecord& r) { readHeaderSubpacket(z, r, rsOpenFile); }

void readAttention(ZmodemContext& z, TransferRecord& r) {
    if (readHeaderSubpacket(z, r, rsStoreAttention)) {
        z.huntState = hsIdle;
        z.state = rsWaitHeader;
    }
}

void storeAttention(ZmodemContext& z, TransferRecord& r) {
    const uint16_t length = z.dataLength < ATTENTION_SIZE ? z.dataLength : ATTENTION_SIZE;
    std::memset(z.attention, 0, ATTENTION_SIZE);
    std::memcpy(z.attention, z.dataBuffer, length);
    setReceiverCaps(z);
    sendHexHeader(&z, ZACK);
    z.state = rsWaitHeader;
    armHeaderTimer(z, r);
}

void openFile(ZmodemContext& z, TransferRecord& r) {
    parseFileInfo(&z);
    r.fileEventHook(&z, FILE_RX_START);
    if (!r.acceptFileHook(&z)) {
        refuseFile(z, r);
        commStatus = ST_NO_OVERWRITE;
        return;
    }
    r.openReceiveHook(&z);
    switch (commStatus % comms::CLASS_STEP) {
    case 0:
        r.progressChanged = true;
        z.startClockOnPosition = true;
        z.state = rsSendPosition;
        break;
    case ST_NO_LOCAL_FILE:
    case ST_NO_OVERWRITE:
    case ST_FILE_REJECTED:
        refuseFile(z, r);
        break;
    default:  // a file error
        sendCancelKeepingStatus(&z, commStatus);
        z.state = rsAbort;
        break;
    }
}

// Asks for the data from filePosition on; the line counts as quiet again
// only after a silence from now.
void requestPosition(ZmodemContext& z, TransferRecord& r) {
    comms::timerSet(z.quietTimer, QUIET_LINE_TICKS);
    setTxPosition(z, r.filePosition);
    sendHexHeader(&z, ZRPOS);
}

void sendPosition(ZmodemContext& z, TransferRecord& r) {
    comms::portFlushRx(r.port);
    armHeaderTimer(z, r);
    requestPosition(z, r);
    r.bytesRemaining = r.fileSize > r.filePosition ? r.fileSize - r.filePosition : 0;
    r.bytesTransferred = r.filePosition;
    if (z.startClockOnPosition) {
        z.startClockOnPosition = false;
        comms::timerSet(r.transferClock, 0);
    }
    z.state = rsWaitData;
    z.huntState = hsIdle;
}

// The header that should bring data (or end the file or the batch).
void dataHeader(ZmodemContext& z, TransferRecord& r) {
    switch (rxType(z)) {
    case ZFILE:
        startSubpacket(z);
        z.state = rsReadFileInfo;
        break;
    case ZNAK:
        r.elapsedTicks = comms::timerElapsed(r.transferClock);
        if (!tooManyErrors(z, r)) z.state = rsSendPosition;
        break;
    case ZFIN:
        z.state = rsSendFin;
        break;
    case ZDATA:
        if (z.headerPosition != r.filePosition) {
            retryOrGiveUp(z, r);
            break;
        }
        r.retryCount = 0;
        startSubpacket(z);
        armHeaderTimer(z, r);
        z.state = rsReadData;
        break;
    case ZEOF:
        r.elapsedTicks = comms::timerElapsed(r.transferClock);
        commStatus = ST_END_OF_FILE;
        z.state = rsCheckEof;
        break;
    default:
        retryOrGiveUp(z, r);
        break;
    }
}

void waitData(ZmodemContext& z, TransferRecord& r) {
    if (commStatus == comms::STATUS_TIMED_OUT) {
        askAgainOrGiveUp(z, r);
    } else if (headerReady()) {
        dataHeader(z, r);
    } else if (!comms::deviceLayer.charReady(r.port) && comms::timerExpired(z.quietTimer)) {
        // The request went astray (damaged on the way, or the sender's
        // answer lost its header and the sender waits at its ZEOF): ask
        // again. The wait for the data keeps its own time limit.
        requestPosition(z, r);
    }
}

void readData(ZmodemContext& z, TransferRecord& r) {
    if (comms::deviceLayer.charReady(r.port)) {
        armHeaderTimer(z, r);
        comms::timerSet(z.quietTimer, QUIET_LINE_TICKS);
        if (readDataSubpacket(&z, z.dataBuffer)) {
            subpacketEnded(z, r);
        } else if (commStatus == ST_CANCEL) {
            z.state = rsAbort;
        }
    } else if (comms::timerExpired(z.quietTimer)) {
        // The line went quiet inside a subpacket: its end was lost on the
        // line, and the sender waits for an answer to it. The retry count
        // rises twice on purpose: a silence while data is expected counts
        // double toward the limit of 20.
        if (++r.retryCount < DATA_RETRY_LIMIT) {
            sendAttention(&z);
            ++r.errorCount;
            ++r.retryCount;
            z.state = rsSendPosition;
        } else {
            z.state = rsAbort;
        }
    }
}

// After a ZCRCE subpacket: a ZEOF completes the file without a position test.
void waitAfterFrame(ZmodemContext& z, TransferRecord& r) {
    if (timedOutOrBadHeader()) {
        askAgainOrGiveUp(z, r);
    } else if (headerReady()) {
        if (rxType(z) != ZEOF) {
            retryOrGiveUp(z, r);
            return;
        }
        r.elapsedTicks = comms::timerElapsed(r.transferClock);
        commStatus = ST_END_OF_FILE;
        reportProgress(&z, false, false);
        z.savedStatus = ST_END_OF_FILE;
        completeFile(z, r);
    }
}

void checkEof(ZmodemContext& z, TransferRecord& r) {
    if (z.headerPosition == r.filePosition) {
        z.savedStatus = ST_END_OF_FILE;
        completeFile(z, r);
    } else {
        // A ZEOF sent before our last ZRPOS reached the sender: the data
        // asked for is on its way. Asking at once would drop that data's
        // header from the ring and start the same exchange over; a quiet
        // line asks again.
        z.state = rsWaitData;
    }
}

// The bytes that end a hex header (CR, LF, XON, with or without the top
// bit): what is left of the sender's ZFIN, not the host speaking.
bool endsHexHeader(uint8_t c) {
    const uint8_t low = c & 0x7F;
    return low == '\r' || low == '\n' || low == 0x11;
}

void sendFin(ZmodemContext& z, TransferRecord& r) {
    setTxPosition(z, r.filePosition);
    sendHexHeader(&z, ZFIN);
    comms::timerSet(z.stateTimer, z.finTimeout);
    z.overCount = 0;
    z.hostSpoke = false;
    z.state = rsWaitOverAndOut;
}

void waitOverAndOut(ZmodemContext& z, TransferRecord& r) {
    if (comms::deviceLayer.charReady(r.port)) {
        uint8_t c = 0;
        comms::deviceLayer.getChar(r.port, c);
        comms::timerSet(z.quietTimer, QUIET_LINE_TICKS);
        if (c == 'O') {
            if (++z.overCount == 2) z.state = rsFinish;
        } else if (!endsHexHeader(c)) {
            z.hostSpoke = true;
        }
    } else if (z.hostSpoke && comms::timerExpired(z.quietTimer)) {
        // Other bytes came and then quiet: the sender has ended and the host
        // speaks again (a sender on a pty can lose its "OO" as it exits).
        // ZFIN sent again would reach the host's command line.
        z.state = rsFinish;
    } else if (comms::timerExpired(z.stateTimer)) {
        z.state = ++r.retryCount < z.finRetries ? rsSendFin : rsFinish;
    }
}

void abortTransfer(ZmodemContext& z, TransferRecord& r) {
    if (r.fileOpen) {
        // The transfer ends with the status that ended it.
        const StatusCode cause = commStatus;
        closeReceivedFile(&z);
        commStatus = cause;
        r.fileEventHook(&z, FILE_RX_FAILED);
    }
    if (comms::portTxPending(r.port) != 0) {
        comms::timerSet(z.stateTimer, r.sendTimeout);
        z.state = rsDrain;
    } else {
        z.state = rsFinish;
    }
}

// The cancel leaves before the transfer ends, unless the abort check (Esc
// again, or the carrier gone) says not to wait for it: what is still queued
// is dropped then.
void drain(ZmodemContext& z, TransferRecord& r) {
    if (comms::portTxPending(r.port) == 0 || comms::timerExpired(z.stateTimer)) {
        z.state = rsFinish;
    } else if (commStatus == ST_CANCEL && r.port->abortCheck != nullptr && r.port->abortCheck()) {
        comms::portFlushTx(r.port);
        z.state = rsFinish;
    }
}

void finish(ZmodemContext& z, TransferRecord& r) {
    endProgress(&z);
    // Emptying the ring raises receive flow lines that a full ring had
    // dropped, which resets commStatus: the transfer keeps the status that
    // ended it.
    const StatusCode ending = commStatus;
    comms::portFlushRx(r.port);
    commStatus = ending;
    r.port->stripClass = false;
    z.state = rsDone;
}

// The receiver's states. Reading the ZSINIT subpacket and waiting for "OO"
// do not count as waiting, unlike reading the ZFILE subpacket: so intended.
constexpr StateMachine makeReceiver() {
    using enum StateInput;
    using enum StepResult;
    StateMachine m{.firstState = rsSendInit, .abortState = rsAbort};
    m.set(rsSendInit, sendInit, None, Again);
    m.set(rsInitDelay, initDelay, None, Waiting);
    m.set(rsWaitHeader, waitHeader, Headers, Waiting);
    m.set(rsReadFileInfo, readFileInfo, None, Waiting);
    m.set(rsStoreAttention, storeAttention, None, Again);
    m.set(rsReadAttention, readAttention, None, Again);
    m.set(rsSendPosition, sendPosition, None, Again);
    m.set(rsOpenFile, openFile, None, Again);
    m.set(rsWaitData, waitData, Headers, Waiting);
    m.set(rsReadData, readData, None, Waiting);
    m.set(rsWaitAfterFrame, waitAfterFrame, Headers, Waiting);
    m.set(rsCheckEof, checkEof, None, Again);
    m.set(rsSendFin, sendFin, None, Again);
    m.set(rsWaitOverAndOut, waitOverAndOut, None, Again);
    m.set(rsAbort, abortTransfer, None, Again);
    m.set(rsDrain, drain, None, Waiting);
    m.set(rsFinish, finish, None, Again);
    m.set(rsDone, nullptr, None, Finished);
    return m;
}

constexpr StateMachine RECEIVER = makeReceiver();

}  // namespace

void receiverStart(transferHandle handle) {
    // A subpacket may be as long as the data buffer holds (8192 bytes with
    // large buffers); a longer one is refused.
    recordOf(handle).blockSize = handle->dataCapacity;
    startSteps(handle, rsSendInit);
    comms::portFlushRx(recordOf(handle).port);
    handle->replyType = ZRINIT;
    commStatus = 0;
}

void receiveFiles(transferHandle handle) {
    errno = 0;
    receiverStart(handle);
    if (commStatus != 0) return;
    while (true) {
        const StepResult result = receiverStep(handle);
        if (result == StepResult::Finished) return;
        if (result == StepResult::Waiting) recordOf(handle).idleHook(handle);
    }
}

StepResult receiverStep(transferHandle handle) { return runStep(handle, RECEIVER); }

void storeDataSubpacket(transferHandle handle) {
    TransferRecord& r = recordOf(handle);
    if (r.writeBlockHook(handle, handle->dataBuffer, handle->dataLength)) {
        handle->savedStatus = commStatus;
        sendCancelKeepingStatus(handle, handle->savedStatus);
        return;
    }
    r.filePosition += handle->dataLength;
    r.bytesRemaining = r.bytesRemaining > handle->dataLength ? r.bytesRemaining - handle->dataLength : 0;
    r.bytesTransferred += handle->dataLength;
    r.elapsedTicks = comms::timerElapsed(r.transferClock);
}

}  // namespace transfer
