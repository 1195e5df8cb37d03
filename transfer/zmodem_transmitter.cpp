// The ZModem transmitter state machine.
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
constexpr char START_COMMAND[] = "rz\r";

bool clockRunning = false;
uint16_t bytesSinceAck = 0;
// Why the directory search ended the list, when it failed.
StatusCode searchStatus = 0;

TransferRecord& rec(transferHandle handle) { return recordOf(handle); }

void armTimer(transferHandle handle) { comms::timerSet(handle->stateTimer, rec(handle).headerTimeout); }

bool huntsHeaders(uint16_t state) {
    return state == tsWaitInit || state == tsWaitFilePos || state == tsSendBlock || state == tsWaitAck ||
           state == tsWaitEofReply || state == tsWaitFin;
}

int stepResult(uint16_t state) {
    switch (state) {
    case tsWaitInit:
    case tsWaitFilePos:
    case tsReadBlock:
    case tsSendBlock:
    case tsDrainEof:
    case tsWaitEofReply:
    case tsWaitFin:
        return 1;
    case tsDone:
        return 2;
    default:
        return 0;
    }
}

void upperFileName(TransferRecord& r) { comms::upperString(r.fileName, r.fileName); }

// A ZNAK that leaves the subpacket prepared for sending intact: its CRC is
// kept in the record's register, which the header would otherwise take.
void sendNak(transferHandle handle) {
    TransferRecord& r = rec(handle);
    const uint32_t crc = r.runningCrc;
    const uint8_t crc32 = handle->useCrc32;
    const uint8_t last = handle->lastSent;
    sendBinaryHeader(handle, ZNAK);
    r.runningCrc = crc;
    handle->useCrc32 = crc32;
    handle->lastSent = last;
}

void reportCancel(transferHandle handle) {
    comms::deviceLayer.reportError(rec(handle).port, ST_CANCEL);
    handle->state = tsAbort;
}

void fileDone(transferHandle handle) {
    TransferRecord& r = rec(handle);
    r.closeSendHook(handle);
    r.fileEventHook(handle, FILE_TX_DONE);
    handle->state = tsNextFile;
}

// The receiver asks for data again from rxPosition: the frame restarts
// there with a smaller block size, and what is still queued is dropped.
void resend(transferHandle handle) {
    TransferRecord& r = rec(handle);
    r.filePosition = rxPosition(*handle);
    r.bytesTransferred = r.filePosition;
    r.bytesRemaining = r.fileSize > r.bytesTransferred ? r.fileSize - r.bytesTransferred : 0;
    if (r.blockSize > MIN_BLOCK_SIZE) {
        r.blockSize = static_cast<uint16_t>(r.blockSize / 2 < MIN_BLOCK_SIZE ? MIN_BLOCK_SIZE : r.blockSize / 2);
    }
    handle->blockReduced = 1;
    handle->blocksSinceReduce = 0;
    comms::portFlushTx(r.port);
    handle->state = tsSendDataHeader;
}

void sendFileInfo(transferHandle handle) {
    sendBinaryHeader(handle, ZFILE);
    handle->frameEnd = ZCRCW;
    prepareDataSubpacket(handle, handle->dataBuffer, handle->dataLength);
    sendDataSubpacket(handle);
}

}  // namespace

void resetTransmitter() {
    clockRunning = false;
    bytesSinceAck = 0;
    searchStatus = 0;
}

void transmitterStart(transferHandle handle) {
    TransferRecord& r = rec(handle);
    r.firstSearch = true;
    r.port->stripClass = true;
    handle->huntState = hsIdle;
    resetProgress(handle);
    beginProgress(handle);
    comms::timerSet(r.reportTimer, r.reportInterval);
    r.progressChanged = false;
    handle->state = tsStart;
    handle->fileActive = 0;
    handle->savedStatus = 0;
    searchStatus = 0;
    commStatus = 0;
}

void applyReceiverCaps(transferHandle handle) {
    handle->receiverBuffer = static_cast<uint16_t>(handle->rxHeader[ZP0] | handle->rxHeader[ZP1] << 8);
    handle->sendCrc32 = (handle->rxHeader[ZF0] & CANFC32) ? 1 : 0;
}

void buildFileInfo(transferHandle handle) {
    TransferRecord& r = rec(handle);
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

int transmitterStep(transferHandle handle) {
    TransferRecord& r = rec(handle);
    ZmodemContext& z = *handle;
    commStatus = z.savedStatus;
    if (z.savedStatus != ST_CANCEL && checkUserAbort(handle)) {
        commStatus = ST_CANCEL;
        z.state = tsAbort;
    }
    if (r.progressChanged || comms::timerExpired(r.reportTimer)) {
        r.elapsedTicks = clockRunning ? comms::timerElapsed(r.transferClock) : 0;
        reportProgress(handle, false, false);
        comms::timerSet(r.reportTimer, z.state == tsDrainEof ? REPORT_DRAIN_TICKS : r.reportInterval);
        r.progressChanged = false;
    }
    if (huntsHeaders(z.state)) {
        if (comms::deviceLayer.charReady(r.port)) {
            huntHeader(handle);
            if (commStatus == ST_CANCEL) z.state = tsAbort;
        } else {
            commStatus = comms::timerExpired(z.stateTimer) ? StatusCode{comms::STATUS_TIMED_OUT} : StatusCode{ST_HUNTING};
        }
    }
    const bool timedOutOrBad = commStatus == comms::STATUS_TIMED_OUT || commStatus == ST_BAD_CRC;
    const bool header = commStatus == ST_HEADER_READY;
    const uint8_t type = rxType(z);

    switch (z.state) {
    case tsStart:
        z.canCount = 0;
        std::memcpy(z.attention, START_COMMAND, sizeof START_COMMAND);
        sendAttention(handle);
        std::memset(z.attention, 0, ATTENTION_SIZE);
        setTxPosition(z, 0);
        sendHexHeader(handle, ZRQINIT);
        r.retryCount = 0;
        armTimer(handle);
        z.state = tsWaitInit;
        z.huntState = hsIdle;
        break;

    case tsWaitInit:
        if (timedOutOrBad) {
            ++r.retryCount;
            ++r.errorCount;
            if (r.retryCount > r.retryLimit) {
                comms::deviceLayer.reportError(r.port, ST_NO_HANDSHAKE);
                z.state = tsAbort;
            } else {
                sendHexHeader(handle, ZRQINIT);
                armTimer(handle);
            }
        } else if (header) {
            if (type == ZRINIT) {
                applyReceiverCaps(handle);
                z.state = tsNextFile;
            } else if (type == ZCHALLENGE) {
                std::memcpy(z.txHeader, z.rxHeader, 4);
                sendHexHeader(handle, ZACK);
            } else if (type != ZRQINIT) {
                sendHexHeader(handle, ZNAK);
            }
        }
        break;

    case tsNextFile:
        if (!r.nextFileHook(handle, r.fileName)) {
            searchStatus = commStatus;
            z.state = tsSendFin;
            break;
        }
        z.fileActive = 1;
        upperFileName(r);
        r.fileEventHook(handle, FILE_TX_START);
        r.openSendHook(handle);
        if (commStatus != 0) {
            sendCancel(handle);
            z.state = tsAbort;
            break;
        }
        clockRunning = true;
        comms::timerSet(r.transferClock, 0);
        z.txHeader[ZF3] = 0;
        z.txHeader[ZF2] = 0;
        z.txHeader[ZF1] = z.management;
        z.txHeader[ZF0] = z.resumeFiles ? ZCRESUM : 0;
        buildFileInfo(handle);
        r.progressChanged = true;
        z.state = tsSendFileInfo;
        break;

    case tsSendFileInfo:
        sendFileInfo(handle);
        r.bytesTransferred = 0;
        r.bytesRemaining = 0;
        r.retryCount = 0;
        armTimer(handle);
        z.state = tsWaitFilePos;
        z.huntState = hsIdle;
        break;

    case tsWaitFilePos:
        if (timedOutOrBad) {
            ++r.retryCount;
            ++r.errorCount;
            if (r.retryCount > r.retryLimit) {
                comms::deviceLayer.reportError(r.port, comms::STATUS_TIMED_OUT);
                z.state = tsAbort;
            } else {
                sendFileInfo(handle);
                armTimer(handle);
            }
        } else if (header) {
            if (type == ZSKIP) {
                commStatus = ST_SKIP_FILE;
                reportProgress(handle, false, false);
                commStatus = 0;
                r.closeSendHook(handle);
                r.fileEventHook(handle, FILE_TX_SKIPPED);
                z.state = tsNextFile;
            } else if (type == ZRPOS) {
                r.filePosition = rxPosition(z);
                r.bytesTransferred = r.filePosition;
                r.bytesRemaining = r.fileSize > r.bytesTransferred ? r.fileSize - r.bytesTransferred : 0;
                z.state = tsSendDataHeader;
            } else if (type == ZCRC) {
                const uint32_t crc = fileCrc32(handle, r.fileName, 0);
                if (commStatus == 0) {
                    setTxPosition(z, crc);
                    sendHexHeader(handle, ZCRC);
                } else {
                    z.state = tsAbort;
                }
            }
        }
        break;

    case tsSendDataHeader:
        bytesSinceAck = 0;
        r.retryCount = 0;
        setTxPosition(z, r.filePosition);
        sendBinaryHeader(handle, ZDATA);
        z.state = tsReadBlock;
        break;

    case tsReadBlock: {
        if (z.blockReduced && ++z.blocksSinceReduce > 4) {
            z.blockReduced = 0;
            if (DATA_BUFFER_SIZES[z.largeBuffers] > r.blockSize) r.blockSize = DATA_BUFFER_SIZES[z.largeBuffers];
        }
        z.dataLength = r.blockSize;
        z.endOfFile = r.readBlockHook(handle, z.dataBuffer, z.dataLength) ? 1 : 0;
        if (commStatus != 0) {
            const StatusCode failure = commStatus;
            sendCancel(handle);
            commStatus = failure;
            z.state = tsAbort;
            break;
        }
        if (z.receiverBuffer != 0) bytesSinceAck = static_cast<uint16_t>(bytesSinceAck + z.dataLength);
        if (z.endOfFile) {
            z.frameEnd = ZCRCE;
        } else if (z.receiverBuffer != 0 && bytesSinceAck >= z.receiverBuffer) {
            z.frameEnd = ZCRCW;
        } else {
            z.frameEnd = ZCRCG;
        }
        prepareDataSubpacket(handle, z.dataBuffer, z.dataLength);
        comms::timerSet(z.stateTimer, r.sendTimeout);
        r.retryCount = 0;
        z.state = tsSendBlock;
        break;
    }

    case tsSendBlock:
        if (commStatus == ST_HUNTING) {
            if (comms::portTxFree(r.port) > z.escapedLength + SUBPACKET_TRAILER_ROOM) {
                sendDataSubpacket(handle);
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
        } else if (commStatus == comms::STATUS_TIMED_OUT) {
            comms::deviceLayer.reportError(r.port, comms::STATUS_NO_ROOM);
            z.state = tsAbort;
        } else if (commStatus == ST_BAD_CRC) {
            sendNak(handle);
        } else if (header) {
            if (type == ZRINIT || type == ZSKIP) {
                r.closeSendHook(handle);
                commStatus = 0;
                r.fileEventHook(handle, FILE_TX_DONE);
                z.state = tsNextFile;
            } else if (type == ZABORT || type == ZCAN) {
                reportCancel(handle);
            } else if (type == ZRPOS) {
                resend(handle);
                ++r.errorCount;
            } else if (type != ZACK) {
                sendNak(handle);
            }
        }
        break;

    case tsWaitAck:
        if (timedOutOrBad) {
            ++r.errorCount;
            z.state = tsSendDataHeader;
        } else if (header) {
            if (type == ZACK) {
                z.state = tsSendDataHeader;
            } else if (type == ZABORT || type == ZCAN) {
                reportCancel(handle);
            } else if (type == ZRPOS) {
                resend(handle);
                ++r.errorCount;
            } else {
                sendBinaryHeader(handle, ZNAK);
            }
        }
        break;

    case tsSendEof:
        setTxPosition(z, r.filePosition);
        sendBinaryHeader(handle, ZEOF);
        comms::timerSet(z.stateTimer, r.sendTimeout);
        z.state = tsDrainEof;
        comms::timerSet(r.reportTimer, REPORT_DRAIN_TICKS);
        break;

    case tsDrainEof:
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
        break;

    case tsWaitEofReply:
        if (timedOutOrBad) {
            ++r.retryCount;
            ++r.errorCount;
            z.state = r.retryCount > EOF_RETRY_LIMIT ? tsAbort : tsSendEof;
        } else if (header) {
            if (type == ZRINIT || type == ZSKIP) {
                fileDone(handle);
            } else if (type == ZABORT || type == ZCAN) {
                reportCancel(handle);
            } else if (type == ZRPOS) {
                resend(handle);
            } else if (type != ZACK) {
                sendBinaryHeader(handle, ZNAK);
            }
        }
        break;

    case tsSendFin:
        setTxPosition(z, r.filePosition);
        sendHexHeader(handle, ZFIN);
        comms::timerSet(z.stateTimer, z.finTimeout);
        r.retryCount = 0;
        z.state = tsWaitFin;
        z.huntState = hsIdle;
        break;

    case tsWaitFin:
        if (timedOutOrBad) {
            commStatus = 0;
            z.state = tsFinish;
        } else if (header) {
            if (type == ZFIN) {
                comms::deviceLayer.queueChar(r.port, 'O');
                comms::deviceLayer.queueChar(r.port, 'O');
                z.state = tsFinish;
            } else {
                commStatus = 0;
                z.state = tsAbort;
            }
        }
        break;

    case tsAbort:
        if (z.fileActive) {
            r.closeSendHook(handle);
            r.fileEventHook(handle, FILE_TX_ABORTED);
        }
        z.state = tsFinish;
        comms::portFlushTx(r.port);
        break;

    case tsFinish:
        comms::portFlushRx(r.port);
        endProgress(handle);
        r.port->stripClass = false;
        z.state = tsDone;
        if (commStatus == 0 && !z.fileActive) {
            commStatus = searchStatus != 0 ? searchStatus : StatusCode{ST_NO_MATCHING_FILES};
        }
        clockRunning = false;
        break;

    default:
        break;
    }

    const int result = stepResult(z.state);
    if (commStatus == ST_HEADER_READY || commStatus == ST_HUNTING) commStatus = 0;
    if (z.huntState == hsComplete) z.huntState = hsIdle;
    z.savedStatus = commStatus;
    return result;
}

}  // namespace transfer
