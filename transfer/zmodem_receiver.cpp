// The ZModem receiver state machine and its file hooks.
#include "transfer/zmodem_receiver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "comms/port_ops.h"
#include "comms/system_support.h"
#include "comms/text_support.h"
#include "comms/timer.h"
#include "pc/dos.h"
#include "transfer/file_hooks.h"
#include "transfer/transfer_time.h"
#include "transfer/zmodem_framing.h"
#include "transfer/zmodem_protocol.h"

namespace transfer {

using comms::commStatus;
namespace dos = pc::dos;

namespace {

constexpr StatusCode ST_FILE_REJECTED = 9919;  // "Received file rejected"
constexpr int MAX_NAME = 254;
constexpr int MAX_FIELD = 255;

bool startClockOnPosition = false;
uint8_t overCount = 0;

TransferRecord& rec(transferHandle handle) { return recordOf(handle); }

void armTimer(transferHandle handle) { comms::timerSet(handle->stateTimer, rec(handle).headerTimeout); }

void giveUp(transferHandle handle, StatusCode code) {
    comms::deviceLayer.reportError(rec(handle).port, code);
    handle->state = rsAbort;
}

// An unexpected header or a bad position during data: the sender is asked
// again from the last good position, or the transfer ends after 20 tries.
void retryOrGiveUp(transferHandle handle) {
    TransferRecord& r = rec(handle);
    ++r.errorCount;
    ++r.retryCount;
    if (r.retryCount > DATA_RETRY_LIMIT) {
        sendCancel(handle);
        giveUp(handle, ST_TOO_MANY_ERRORS);
    } else {
        sendAttention(handle);
        handle->state = rsSendPosition;
    }
}

// Nothing (or nothing sound) came while waiting for data: the position is
// asked for again, or the transfer ends after `retryLimit` tries.
void askAgainOrGiveUp(transferHandle handle) {
    TransferRecord& r = rec(handle);
    ++r.retryCount;
    ++r.errorCount;
    if (r.retryCount > r.retryLimit) {
        giveUp(handle, ST_NO_HANDSHAKE);
    } else {
        handle->state = rsSendPosition;
    }
}

void startSubpacket(transferHandle handle) {
    handle->dataLength = 0;
    handle->subpacketPhase = 0;
}

bool isWaitingState(uint16_t state) {
    switch (state) {
    case rsInitDelay:
    case rsWaitHeader:
    case rsReadFileInfo:
    case rsWaitData:
    case rsReadData:
    case rsWaitAfterFrame:
    case rsDrain:
        return true;
    default:
        return false;
    }
}

// A complete file: closed with the sender's date, and the next invited. A
// file that could not be written to the end ends the transfer.
void completeFile(transferHandle handle) {
    TransferRecord& r = rec(handle);
    r.closeReceiveHook(handle);
    if (commStatus != 0) {
        const StatusCode failure = commStatus;
        r.fileEventHook(handle, FILE_RX_FAILED);
        sendCancel(handle);
        commStatus = failure;
        handle->state = rsAbort;
        return;
    }
    commStatus = handle->savedStatus;
    r.fileEventHook(handle, commStatus == ST_END_OF_FILE ? FILE_RX_DONE : FILE_RX_FAILED);
    handle->state = rsSendInit;
}

// Reads one field of the ZFILE information: the bytes from `at` up to a
// space or NUL (at most MAX_FIELD), not beyond `end`. Moves `at` past it.
void takeField(const uint8_t* data, size_t end, size_t& at, char* field) {
    size_t n = 0;
    while (at < end && data[at] != ' ' && data[at] != 0 && n < MAX_FIELD) field[n++] = static_cast<char>(data[at++]);
    field[n] = 0;
    while (at < end && data[at] != ' ' && data[at] != 0) ++at;
    if (at < end) ++at;
}

// The decimal value of `text`; 0 when it is empty, holds anything else or
// does not fit in 32 bits.
uint32_t decimalSize(const char* text) {
    uint64_t value = 0;
    if (*text == 0) return 0;
    for (const char* p = text; *p != 0; ++p) {
        if (*p < '0' || *p > '9') return 0;
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        if (value > 0xFFFFFFFFu) return 0;
    }
    return static_cast<uint32_t>(value);
}

// A path the sender gave, kept below the receive directory: relative, and
// every part of it a safe name.
bool safeRelativePath(const char* path) {
    if (path[0] == '\\' || std::strchr(path, ':') != nullptr) return false;
    char part[MAX_NAME + 1];
    const char* p = path;
    while (true) {
        const char* end = std::strchr(p, '\\');
        const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
        std::memcpy(part, p, n);
        part[n] = 0;
        if (!safeReceivedName(part)) return false;
        if (!end) return true;
        p = end + 1;
    }
}

}  // namespace

void resetReceiver() {
    startClockOnPosition = false;
    overCount = 0;
}

bool safeReceivedName(const char* name) {
    static const char* const DEVICES[] = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
    if (name[0] == 0) return false;
    bool onlyDots = true;
    for (const char* p = name; *p != 0; ++p) {
        const auto c = static_cast<uint8_t>(*p);
        if (c < 0x20 || c == 0x7F || std::strchr("*?\"<>|", c) != nullptr) return false;
        if (c != '.') onlyDots = false;
    }
    if (onlyDots) return false;
    // The device names, with or without an extension.
    const size_t stem = std::strcspn(name, ".");
    for (const char* device : DEVICES) {
        if (std::strlen(device) == stem && std::strncmp(name, device, stem) == 0) return false;
    }
    const bool numbered = stem == 4 && (std::strncmp(name, "COM", 3) == 0 || std::strncmp(name, "LPT", 3) == 0) &&
                          name[3] >= '1' && name[3] <= '9';
    return !numbered;
}

void receiverStart(transferHandle handle) {
    TransferRecord& r = rec(handle);
    r.port->stripClass = true;
    resetProgress(handle);
    beginProgress(handle);
    comms::timerSet(r.reportTimer, r.reportInterval);
    comms::portFlushRx(r.port);
    handle->replyType = ZRINIT;
    handle->state = rsSendInit;
    handle->huntState = hsIdle;
    handle->savedStatus = 0;
    commStatus = 0;
}

void receiveFiles(transferHandle handle) {
    errno = 0;
    receiverStart(handle);
    if (commStatus != 0) return;
    while (true) {
        const int result = receiverStep(handle);
        if (result == 2) return;
        if (result == 1) rec(handle).idleHook(handle);
    }
}

int receiverStep(transferHandle handle) {
    TransferRecord& r = rec(handle);
    ZmodemContext& z = *handle;
    commStatus = z.savedStatus;
    if (z.savedStatus != ST_CANCEL && checkUserAbort(handle)) {
        commStatus = ST_CANCEL;
        z.state = rsAbort;
    }
    if (r.progressChanged || comms::timerExpired(r.reportTimer)) {
        reportProgress(handle, false, false);
        comms::timerSet(r.reportTimer, r.reportInterval);
        r.progressChanged = false;
    }
    if (z.state == rsWaitHeader || z.state == rsWaitData || z.state == rsWaitAfterFrame) {
        if (comms::deviceLayer.charReady(r.port)) {
            huntHeader(handle);
            if (commStatus == ST_CANCEL) z.state = rsAbort;
        } else {
            commStatus = comms::timerExpired(z.stateTimer) ? StatusCode{comms::STATUS_TIMED_OUT} : StatusCode{ST_HUNTING};
        }
    }

    switch (z.state) {
    case rsSendInit:
        z.canCount = 0;
        z.txHeader[0] = z.txHeader[1] = z.txHeader[2] = 0;
        z.txHeader[3] = RECEIVER_CAPABILITIES;
        comms::timerSet(z.stateTimer, ZRINIT_DELAY);
        z.state = rsInitDelay;
        break;

    case rsInitDelay:
        if (comms::timerExpired(z.stateTimer)) {
            sendHexHeader(handle, z.replyType);
            z.replyType = ZRINIT;
            z.state = rsWaitHeader;
            z.huntState = hsIdle;
            armTimer(handle);
        }
        break;

    case rsWaitHeader:
        if (commStatus == comms::STATUS_TIMED_OUT || commStatus == ST_BAD_CRC) {
            if (++r.retryCount < r.retryLimit) {
                z.state = rsSendInit;
            } else {
                comms::deviceLayer.reportError(r.port, comms::reported(ST_NO_HANDSHAKE));
                z.state = rsFinish;
            }
        } else if (commStatus == ST_HEADER_READY) {
            switch (rxType(z)) {
            case ZRQINIT:
                z.state = rsSendInit;
                break;
            case ZSINIT:
                r.retryCount = 0;
                startSubpacket(handle);
                z.state = rsReadAttention;
                break;
            case ZFILE:
                z.conversion = z.rxHeader[ZF0];
                z.transport = z.rxHeader[ZF2];
                if (!z.keepManagement) z.management = z.rxHeader[ZF1];
                if (z.management == 0) z.management = ZMPROT;
                r.retryCount = 0;
                startSubpacket(handle);
                z.state = rsReadFileInfo;
                break;
            case ZFIN:
            case ZCOMPL:
                r.retryCount = 0;
                z.state = rsSendFin;
                break;
            case ZFREECNT:
                setTxPosition(z, comms::diskFreeBytes(0));
                sendHexHeader(handle, ZACK);
                break;
            case ZCOMMAND:
                sendHexHeader(handle, ZNAK);
                break;
            default:
                break;
            }
            armTimer(handle);
        }
        break;

    case rsReadFileInfo:
    case rsReadAttention:
        if (comms::deviceLayer.charReady(r.port)) {
            if (readDataSubpacket(handle, z.dataBuffer)) {
                if (commStatus == ST_BAD_CRC) {
                    z.state = rsSendInit;
                } else {
                    z.state = z.state == rsReadFileInfo ? rsOpenFile : rsStoreAttention;
                }
            } else if (commStatus == ST_CANCEL) {
                z.state = rsAbort;
            }
        } else if (comms::timerExpired(z.stateTimer)) {
            if (++r.retryCount < r.retryLimit) {
                sendHexHeader(handle, ZNAK);
                armTimer(handle);
                if (z.state == rsReadAttention) {
                    z.huntState = hsIdle;
                    z.state = rsWaitHeader;
                }
            } else {
                z.state = rsFinish;
            }
        }
        break;

    case rsStoreAttention: {
        const uint16_t length = z.dataLength < ATTENTION_SIZE ? z.dataLength : ATTENTION_SIZE;
        std::memset(z.attention, 0, ATTENTION_SIZE);
        std::memcpy(z.attention, z.dataBuffer, length);
        z.txHeader[0] = z.txHeader[1] = z.txHeader[2] = 0;
        z.txHeader[3] = RECEIVER_CAPABILITIES;
        sendHexHeader(handle, ZACK);
        z.state = rsWaitHeader;
        armTimer(handle);
        break;
    }

    case rsOpenFile:
        parseFileInfo(handle);
        r.fileEventHook(handle, FILE_RX_START);
        if (!r.acceptFileHook(handle)) {
            z.replyType = ZSKIP;
            r.fileEventHook(handle, FILE_RX_REFUSED);
            commStatus = ST_NO_OVERWRITE;
            r.progressChanged = true;
            z.state = rsSendInit;
            break;
        }
        r.openReceiveHook(handle);
        switch (commStatus % comms::CLASS_STEP) {
        case 0:
            r.progressChanged = true;
            startClockOnPosition = true;
            z.state = rsSendPosition;
            break;
        case ST_NO_LOCAL_FILE:
        case ST_NO_OVERWRITE:
        case ST_FILE_REJECTED:
            z.replyType = ZSKIP;
            r.fileEventHook(handle, FILE_RX_REFUSED);
            r.progressChanged = true;
            z.state = rsSendInit;
            break;
        default: {
            const StatusCode failure = commStatus;
            sendCancel(handle);
            commStatus = failure;
            z.state = rsAbort;
            break;
        }
        }
        break;

    case rsSendPosition:
        comms::portFlushRx(r.port);
        armTimer(handle);
        setTxPosition(z, r.filePosition);
        sendHexHeader(handle, ZRPOS);
        r.bytesRemaining = r.fileSize > r.filePosition ? r.fileSize - r.filePosition : 0;
        r.bytesTransferred = r.filePosition;
        if (startClockOnPosition) {
            startClockOnPosition = false;
            comms::timerSet(r.transferClock, 0);
        }
        z.state = rsWaitData;
        z.huntState = hsIdle;
        break;

    case rsWaitData:
        if (commStatus == comms::STATUS_TIMED_OUT) {
            askAgainOrGiveUp(handle);
        } else if (commStatus == ST_HEADER_READY) {
            switch (rxType(z)) {
            case ZFILE:
                startSubpacket(handle);
                z.state = rsReadFileInfo;
                break;
            case ZNAK:
                r.elapsedTicks = comms::timerElapsed(r.transferClock);
                ++r.errorCount;
                ++r.retryCount;
                if (r.retryCount > DATA_RETRY_LIMIT) {
                    sendCancel(handle);
                    giveUp(handle, ST_TOO_MANY_ERRORS);
                } else {
                    z.state = rsSendPosition;
                }
                break;
            case ZFIN:
                z.state = rsSendFin;
                break;
            case ZDATA:
                if (z.headerPosition == r.filePosition) {
                    r.retryCount = 0;
                    startSubpacket(handle);
                    armTimer(handle);
                    z.state = rsReadData;
                } else {
                    retryOrGiveUp(handle);
                }
                break;
            case ZEOF:
                r.elapsedTicks = comms::timerElapsed(r.transferClock);
                commStatus = ST_END_OF_FILE;
                z.state = rsCheckEof;
                break;
            default:
                retryOrGiveUp(handle);
                break;
            }
        }
        break;

    case rsReadData:
        if (comms::deviceLayer.charReady(r.port)) {
            armTimer(handle);
            if (readDataSubpacket(handle, z.dataBuffer)) {
                z.savedStatus = commStatus;
                switch (commStatus) {
                case ST_CANCEL:
                    z.state = rsAbort;
                    break;
                case ST_GOT_CRCE:
                    storeDataSubpacket(handle);
                    if (commStatus != 0) {
                        z.state = rsAbort;
                    } else {
                        z.state = rsWaitAfterFrame;
                        z.huntState = hsIdle;
                        r.retryCount = 0;
                    }
                    break;
                case ST_GOT_CRCW:
                case ST_GOT_CRCQ:
                    storeDataSubpacket(handle);
                    if (commStatus != 0) {
                        z.state = rsAbort;
                    } else {
                        setTxPosition(z, r.filePosition);
                        sendHexHeader(handle, ZACK);
                        if (z.savedStatus == ST_GOT_CRCW) {
                            z.state = rsWaitData;
                            z.huntState = hsIdle;
                        }
                    }
                    break;
                case ST_GOT_CRCG:
                    storeDataSubpacket(handle);
                    if (commStatus != 0) z.state = rsAbort;
                    break;
                default:  // a bad or over-long subpacket
                    if (r.retryCount < DATA_RETRY_LIMIT) {
                        sendAttention(handle);
                        z.state = rsSendPosition;
                    } else {
                        comms::deviceLayer.reportError(r.port, ST_GARBAGE);
                        z.state = rsAbort;
                    }
                    break;
                }
                if (commStatus != 0) commStatus = z.savedStatus;
                r.progressChanged = true;
                startSubpacket(handle);
            } else if (commStatus == ST_CANCEL) {
                z.state = rsAbort;
            }
        } else if (comms::timerExpired(z.stateTimer)) {
            if (++r.retryCount < DATA_RETRY_LIMIT) {
                sendAttention(handle);
                ++r.errorCount;
                ++r.retryCount;
                z.state = rsSendPosition;
            } else {
                z.state = rsAbort;
            }
        }
        break;

    case rsWaitAfterFrame:
        if (commStatus == comms::STATUS_TIMED_OUT || commStatus == ST_BAD_CRC) {
            askAgainOrGiveUp(handle);
        } else if (commStatus == ST_HEADER_READY) {
            if (rxType(z) == ZEOF) {
                r.elapsedTicks = comms::timerElapsed(r.transferClock);
                commStatus = ST_END_OF_FILE;
                reportProgress(handle, false, false);
                z.savedStatus = ST_END_OF_FILE;
                completeFile(handle);
            } else {
                retryOrGiveUp(handle);
            }
        }
        break;

    case rsCheckEof:
        if (z.headerPosition == r.filePosition) {
            z.savedStatus = ST_END_OF_FILE;
            completeFile(handle);
        } else {
            // A ZEOF sent before our last ZRPOS reached the sender: the data
            // asked for is on its way, and if it is not the wait times out
            // and asks again. Asking at once would drop that data's header
            // from the ring and start the same exchange over.
            z.state = rsWaitData;
        }
        break;

    case rsSendFin:
        setTxPosition(z, r.filePosition);
        sendHexHeader(handle, ZFIN);
        comms::timerSet(z.stateTimer, z.finTimeout);
        overCount = 0;
        z.state = rsWaitOverAndOut;
        break;

    case rsWaitOverAndOut:
        if (comms::deviceLayer.charReady(r.port)) {
            uint8_t c = 0;
            comms::deviceLayer.getChar(r.port, c);
            if (c == 'O' && ++overCount == 2) z.state = rsFinish;
        } else if (comms::timerExpired(z.stateTimer)) {
            z.state = ++r.retryCount < z.finRetries ? rsSendFin : rsFinish;
        }
        break;

    case rsAbort:
        if (r.fileOpen) {
            // The transfer ends with the status that ended it.
            const StatusCode cause = commStatus;
            closeReceivedFile(handle);
            commStatus = cause;
            r.fileEventHook(handle, FILE_RX_FAILED);
        }
        if (comms::portTxPending(r.port) != 0) {
            comms::timerSet(z.stateTimer, r.sendTimeout);
            z.state = rsDrain;
        } else {
            z.state = rsFinish;
        }
        break;

    case rsDrain:
        if (comms::portTxPending(r.port) == 0 || comms::timerExpired(z.stateTimer)) z.state = rsFinish;
        break;

    case rsFinish:
        endProgress(handle);
        comms::portFlushRx(r.port);
        r.port->stripClass = false;
        z.state = rsDone;
        break;

    default:
        break;
    }

    const int result = z.state == rsDone ? 2 : isWaitingState(z.state) ? 1 : 0;
    if (commStatus == ST_HEADER_READY || commStatus == ST_HUNTING) commStatus = 0;
    if (z.huntState == hsComplete) z.huntState = hsIdle;
    z.savedStatus = commStatus;
    return result;
}

void parseFileInfo(transferHandle handle) {
    TransferRecord& r = rec(handle);
    const uint8_t* data = handle->dataBuffer;
    const size_t end = handle->dataLength < r.blockSize ? handle->dataLength : r.blockSize;

    char name[MAX_NAME + 1];
    size_t at = 0;
    size_t n = 0;
    while (at < end && data[at] != 0 && n < MAX_NAME) {
        const uint8_t c = data[at++];
        name[n++] = static_cast<char>(c == '/' ? '\\' : comms::toUpper(c));
    }
    name[n] = 0;
    while (at < end && data[at] != 0) ++at;
    if (at < end) ++at;  // the NUL after the name

    char given[FILE_NAME_SIZE];
    const size_t kept = n < FILE_NAME_SIZE - 1 ? n : FILE_NAME_SIZE - 1;
    std::memcpy(given, name, kept);
    given[kept] = 0;
    char base[comms::FILE_NAME_LENGTH + 1];
    comms::fileNamePart(given, base);
    char directory[RECEIVE_DIR_SIZE + 1];
    comms::dirWithSeparator(r.receiveDir, directory);
    const bool keepPath = (r.transferOptions & XFER_KEEP_PATH) != 0;
    // A name that could leave the receive directory, name a device, or not
    // fit whole is not taken: the empty name makes the file refused.
    char path[RECEIVE_DIR_SIZE + FILE_NAME_SIZE + 1];
    const int length = std::snprintf(path, sizeof path, "%s%s", directory, keepPath ? given : base);
    const bool safe = keepPath ? safeRelativePath(given) : safeReceivedName(base);
    if (safe && length < FILE_NAME_SIZE) {
        std::memcpy(r.fileName, path, static_cast<size_t>(length) + 1);
    } else {
        r.fileName[0] = 0;
    }

    char field[MAX_FIELD + 1];
    takeField(data, end, at, field);
    r.fileSize = decimalSize(field);
    r.bytesRemaining = r.fileSize;
    r.bytesTransferred = 0;

    takeField(data, end, at, field);
    char trimmed[MAX_FIELD + 1];
    trimNumber(field, trimmed);
    r.fileTime = trimmed[0] != 0 ? parseOctal(trimmed) : currentUnixTime();
}

void zmodemOpenReceive(transferHandle handle) {
    TransferRecord& r = rec(handle);
    ZmodemContext& z = *handle;
    commStatus = 0;
    // The sender offering the file again while it is open: start it afresh.
    if (r.fileOpen) closeReceivedFile(handle);
    commStatus = 0;
    uint8_t attributes = 0;
    if (r.fileName[0] == 0 ||
        (dos::getAttributes(r.fileName, attributes) == dos::OK && (attributes & (dos::ATTR_DIRECTORY | dos::ATTR_VOLUME)))) {
        commStatus = ST_FILE_REJECTED;
        return;
    }
    if (!comms::allocInto(FILE_BUFFER_SIZE, r.fileBuffer)) {
        comms::deviceLayer.reportError(r.port, comms::STATUS_NO_MEMORY);
        reportProgress(handle, false, false);
        return;
    }
    const bool skipIfMissing = (z.management & ZMSKNOLOC) != 0;
    if (z.resumeFiles) z.conversion |= ZCRESUM;

    auto fail = [&](uint16_t error) {
        comms::freeAndClear(r.fileBuffer);
        comms::deviceLayer.reportError(r.port, error);
    };
    dos::Handle file = 0;
    uint16_t error = dos::openFile(r.fileName, dos::OPEN_READ, file);
    if (error != dos::OK && error != dos::FILE_NOT_FOUND) return fail(error);
    const bool exists = error == dos::OK;
    uint32_t localLength = 0;
    uint32_t localTime = 0;
    if (exists) {
        uint16_t date = 0, time = 0;
        error = dos::seekFile(file, 0, dos::SEEK_FROM_END, localLength);
        if (error == dos::OK) error = dos::getFileDateTime(file, date, time);
        dos::closeFile(file);
        if (error != dos::OK) return fail(error);
        localTime = dosTimeToUnix(static_cast<uint32_t>(date) << 16 | time);
    }

    uint32_t start = 0;
    if (exists && localTime == r.fileTime && localLength < r.fileSize && (z.conversion & 3) == ZCRESUM) {
        start = localLength;
    } else if (skipIfMissing && !exists) {
        comms::freeAndClear(r.fileBuffer);
        commStatus = ST_NO_LOCAL_FILE;
        return;
    }

    if (start == 0) {
        error = dos::createFile(r.fileName, 0, r.fileHandle);
    } else {
        uint32_t at = 0;
        error = dos::openFile(r.fileName, dos::OPEN_READ_WRITE, r.fileHandle);
        if (error == dos::OK) {
            error = dos::seekFile(r.fileHandle, static_cast<int32_t>(start), dos::SEEK_FROM_START, at);
            if (error != dos::OK) dos::closeFile(r.fileHandle);
        }
    }
    if (error != dos::OK) return fail(error);
    r.filePosition = r.bufferStart = r.bufferMark = start;
    r.bufferEnd = start + FILE_BUFFER_SIZE;
    r.fileOpen = true;
}

void zmodemCloseReceive(transferHandle handle) {
    finishReceivedFile(handle, unixToDosTime(rec(handle).fileTime));
}

void storeDataSubpacket(transferHandle handle) {
    TransferRecord& r = rec(handle);
    if (r.writeBlockHook(handle, handle->dataBuffer, handle->dataLength)) {
        handle->savedStatus = commStatus;
        sendCancel(handle);
        commStatus = handle->savedStatus;
        return;
    }
    r.filePosition += handle->dataLength;
    r.bytesRemaining = r.bytesRemaining > handle->dataLength ? r.bytesRemaining - handle->dataLength : 0;
    r.bytesTransferred += handle->dataLength;
    r.elapsedTicks = comms::timerElapsed(r.transferClock);
}

}  // namespace transfer
