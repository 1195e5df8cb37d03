// Sending side of the framing layer: escaping, headers, data subpackets,
// CRCs, attention string, cancel sequence and the user-abort test.
#include "comms/port_ops.h"
#include "comms/timer.h"
#include "transfer/crc.h"
#include "transfer/zmodem_framing.h"
#include "transfer/zmodem_protocol.h"

namespace transfer {

using comms::deviceLayer;

// Also spelled out in the framing header as 8 CAN then 10 BS; sendCancel writes it as a C string,
// so it must not contain a NUL.
const char CANCEL_SEQUENCE[] = "\x18\x18\x18\x18\x18\x18\x18\x18\b\b\b\b\b\b\b\b\b\b";

namespace {

// How long the cancel sequence may take to leave the transmit ring.
constexpr uint16_t CANCEL_DRAIN_TICKS = 1;
// The pause that the byte DEh of an attention string asks for.
constexpr uint16_t ATTENTION_PAUSE_TICKS = ONE_SECOND_TICKS;

// Lowercase only, to match readHexDigit, which turns any other letter into 0.
const char HEX_DIGITS[] = "0123456789abcdef";
// The NUL ends the loop in sendHexHeader and is not sent.
const char HEX_LEAD_IN[] = {ZPAD, ZPAD, static_cast<char>(ZDLE), ZHEX, 0};

// Bytes that always travel escaped: DLE, XON, XOFF, ZDLE and their
// high-bit twins.
constexpr bool alwaysEscaped(uint8_t b) {
    return b == 0x10 || b == 0x11 || b == 0x13 || b == 0x18 || b == 0x90 || b == 0x91 || b == 0x93;
}

// The escaping rule, with `lastSent` as the byte put before: true when `b`
// goes out as ZDLE, b ^ 40h. A CR after an at-sign is escaped too.
inline bool needsEscape(uint8_t b, uint8_t lastSent) {
    // A quick rejection: every byte that can need escaping (10h, 11h, 13h, 18h, 90h, 91h, 93h, CR)
    // has bit 01h or 10h set. For example, 40h & 11h is 0, so it goes out plain without the longer
    // test.
    if ((b & 0x11) == 0) return false;
    return alwaysEscaped(b) || ((b & 0x7F) == CR && (lastSent & 0x7F) == '@');
}

// Only queues the byte on the Port; it does not wait for it to leave.
void put(transferHandle handle, uint8_t b) { deviceLayer.queueChar(recordOf(handle).port, b); }

}  // namespace

void updateCrc(transferHandle handle, uint8_t byte) {
    TransferRecord& r = recordOf(handle);
    if (handle->useCrc32) {
        r.runningCrc = crc32Update(byte, r.runningCrc);
    } else {
        r.runningCrc = crc16Update(byte, static_cast<uint16_t>(r.runningCrc));
    }
}

void sendCrc(transferHandle handle) {
    TransferRecord& r = recordOf(handle);
    if (handle->useCrc32) {
        // CRC-32 goes out complemented, low byte first. The CRC-16 branch instead feeds two zero
        // bytes into the register and sends high byte first. The CRC bytes pass through the
        // escaping but are not added to the CRC.
        const uint32_t crc = ~r.runningCrc;
        for (int i = 0; i < 4; ++i) sendEscapedByte(handle, static_cast<uint8_t>(crc >> (8 * i)));
    } else {
        updateCrc(handle, 0);
        updateCrc(handle, 0);
        sendEscapedByte(handle, static_cast<uint8_t>(r.runningCrc >> 8));
        sendEscapedByte(handle, static_cast<uint8_t>(r.runningCrc));
    }
}

void escapeByte(transferHandle handle, uint8_t byte, uint8_t* out, uint16_t& count) {
    if (needsEscape(byte, handle->lastSent)) {
        out[0] = ZDLE;
        out[1] = byte ^ 0x40;
        count = 2;
    } else {
        out[0] = byte;
        count = 1;
    }
    // Keeps the byte actually put on the line, so for 10h the next byte is judged after 50h, not
    // 10h. The '@' then CR rule sees what the line saw.
    handle->lastSent = out[count - 1];
}

void sendEscapedByte(transferHandle handle, uint8_t byte) {
    uint8_t out[2];
    uint16_t count = 0;
    escapeByte(handle, byte, out, count);
    for (uint16_t i = 0; i < count; ++i) put(handle, out[i]);
}

void sendHexByte(transferHandle handle, uint8_t byte) {
    put(handle, HEX_DIGITS[byte >> 4]);
    put(handle, HEX_DIGITS[byte & 0x0F]);
}

void sendHexHeader(transferHandle handle, uint8_t type) {
    TransferRecord& r = recordOf(handle);
    const uint8_t savedCrc32 = handle->useCrc32;
    // Hex headers always carry CRC-16. The flag for data is restored at the end, so a header sent
    // between subpackets does not change their CRC.
    handle->useCrc32 = 0;
    r.runningCrc = 0;
    for (const char* p = HEX_LEAD_IN; *p != 0; ++p) put(handle, static_cast<uint8_t>(*p));
    sendHexByte(handle, type);
    updateCrc(handle, type);
    for (uint8_t b : handle->txHeader) {
        sendHexByte(handle, b);
        updateCrc(handle, b);
    }
    updateCrc(handle, 0);
    updateCrc(handle, 0);
    sendHexByte(handle, static_cast<uint8_t>(r.runningCrc >> 8));
    sendHexByte(handle, static_cast<uint8_t>(r.runningCrc));
    put(handle, CR);
    put(handle, LF_HIGH);
    // Same rule as hexLineEnd in the reader: no XON after ZACK or ZFIN.
    if (type != ZACK && type != ZFIN) put(handle, XON);
    handle->lastHeaderType = type;
    handle->useCrc32 = savedCrc32;
}

void sendBinaryHeader(transferHandle handle, uint8_t type) {
    TransferRecord& r = recordOf(handle);
    // Unlike hex headers, this leaves useCrc32 set for the data subpackets that follow.
    handle->useCrc32 = handle->sendCrc32;
    put(handle, ZPAD);
    put(handle, ZDLE);
    if (handle->useCrc32) {
        put(handle, ZBIN32);
        r.runningCrc = 0xFFFFFFFF;
    } else {
        put(handle, ZBIN);
        r.runningCrc = 0;
    }
    sendEscapedByte(handle, type);
    updateCrc(handle, type);
    for (uint8_t b : handle->txHeader) {
        sendEscapedByte(handle, b);
        updateCrc(handle, b);
    }
    sendCrc(handle);
    handle->lastHeaderType = type;
}

// sendBuffer must hold up to twice `length` bytes, because every byte may be escaped. runningCrc
// is left without the frame end, which sendDataSubpacket adds. `last` follows the escaping rule as
// escapeByte does, so the '@' then CR check spans subpackets.
void prepareDataSubpacket(transferHandle handle, const uint8_t* data, uint16_t length) {
    TransferRecord& r = recordOf(handle);
    handle->useCrc32 = handle->sendCrc32;
    uint8_t* out = handle->sendBuffer;
    uint8_t last = handle->lastSent;
    // Escaping and the CRC in one pass, with the CRC register kept local.
    if (handle->useCrc32) {
        uint32_t crc = 0xFFFFFFFF;
        for (uint16_t i = 0; i < length; ++i) {
            const uint8_t b = data[i];
            crc = crc32Update(b, crc);
            if (needsEscape(b, last)) {
                *out++ = ZDLE;
                // The byte written and remembered is the escaped one, for example 11h becomes
                // ZDLE, 51h.
                last = b ^ 0x40;
            } else {
                last = b;
            }
            *out++ = last;
        }
        r.runningCrc = crc;
    } else {
        uint16_t crc = 0;
        for (uint16_t i = 0; i < length; ++i) {
            const uint8_t b = data[i];
            crc = crc16Update(b, crc);
            if (needsEscape(b, last)) {
                *out++ = ZDLE;
                last = b ^ 0x40;
            } else {
                last = b;
            }
            *out++ = last;
        }
        r.runningCrc = crc;
    }
    handle->lastSent = last;
    handle->escapedLength = static_cast<uint16_t>(out - handle->sendBuffer);
}

void sendDataSubpacket(transferHandle handle) {
    TransferRecord& r = recordOf(handle);
    // Must follow prepareDataSubpacket, whose escaped bytes and CRC it uses.
    if (handle->escapedLength > 0) comms::portPutBlockFast(r.port, handle->sendBuffer, handle->escapedLength);
    // The frame end counts in the CRC but goes out unescaped after a raw ZDLE.
    updateCrc(handle, handle->frameEnd);
    put(handle, ZDLE);
    put(handle, handle->frameEnd);
    sendCrc(handle);
    if (handle->frameEnd == ZCRCW) put(handle, XON);
    // Progress uses dataLength, not the length given to prepareDataSubpacket, so the caller must
    // have set it to the raw byte count.
    r.filePosition += handle->dataLength;
    r.bytesTransferred += handle->dataLength;
    r.bytesRemaining -= handle->dataLength;
    r.progressChanged = true;
}

void sendAttention(transferHandle handle) {
    TransferRecord& r = recordOf(handle);
    // Stops at a NUL or after ATTENTION_SIZE bytes, whichever comes first. Byte DDh sends a break
    // and DEh busy-waits for one second; neither is sent as data.
    for (int i = 0; i < ATTENTION_SIZE && handle->attention[i] != 0; ++i) {
        const uint8_t b = static_cast<uint8_t>(handle->attention[i]);
        if (b == 0xDD) {
            deviceLayer.sendBreak(r.port);
        } else if (b == 0xDE) {
            comms::Timer pause;
            comms::timerSet(pause, ATTENTION_PAUSE_TICKS);
            while (!comms::timerExpired(pause)) {
            }
        } else {
            put(handle, b);
            // Gives up on the rest of the string once queueing reports a failure.
            if (comms::commStatus != 0) return;
        }
    }
}

void sendCancel(transferHandle handle) {
    TransferRecord& r = recordOf(handle);
    // When more than one block is still queued, those bytes never reach the other side.
    // bytesTransferred is lowered by what queuedData gives for them, floored at zero.
    const uint16_t queued = comms::portTxPending(r.port);
    if (queued > r.blockSize) {
        const uint32_t back = queuedData(queued, r.blockSize, r.blockOverhead);
        r.bytesTransferred = back < r.bytesTransferred ? r.bytesTransferred - back : 0;
    }
    // The pending output is dropped first, so the cancel sequence is not stuck behind it.
    comms::portFlushTx(r.port);
    comms::portPutString(r.port, CANCEL_SEQUENCE);
    comms::portWaitTxDrain(r.port, CANCEL_DRAIN_TICKS);
    comms::commStatus = ST_CANCEL;
}

void sendCancelKeepingStatus(transferHandle handle, StatusCode status) {
    sendCancel(handle);
    comms::commStatus = status;
}

void cancelTransfer(transferHandle handle) {
    sendCancel(handle);
    deviceLayer.reportError(recordOf(handle).port, ST_CANCEL);
}

bool checkUserAbort(transferHandle handle) {
    comms::Port* port = recordOf(handle).port;
    // A Port without an abort check never aborts.
    if (port->abortCheck == nullptr || !port->abortCheck()) return false;
    cancelTransfer(handle);
    return true;
}

}  // namespace transfer
