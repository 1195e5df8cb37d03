// Receiving side of the framing layer: escaped bytes, hex digits, the header
// hunt and the data subpacket reader. All of it is non-blocking and resumes
// where it stopped through the context's pending flags and indices.
#include "comms/port_ops.h"
#include "transfer/crc.h"
#include "transfer/zmodem_framing.h"
#include "transfer/zmodem_protocol.h"

namespace transfer {

using comms::commStatus;
using comms::deviceLayer;

namespace {

bool byteReady(transferHandle handle) { return deviceLayer.charReady(recordOf(handle).port); }

// The next byte of the port's receive ring. A byte that arrived with a line
// error is used as it came (a damaged frame fails its CRC), so the error
// report is not kept.
[[gnu::always_inline]] inline uint8_t takeByte(comms::Port* port) {
    uint8_t c = 0xFF;
    commStatus = 0;
    deviceLayer.getChar(port, c);
    if (commStatus != 0 && commStatus % comms::CLASS_STEP != comms::STATUS_NO_CHARS) commStatus = 0;
    return c;
}

uint8_t getByte(transferHandle handle) { return takeByte(recordOf(handle).port); }

void report(transferHandle handle, StatusCode code) { deviceLayer.reportError(recordOf(handle).port, code); }

// A header whose CRC failed: counted, and the hunt starts over.
void badHeader(transferHandle handle) {
    report(handle, comms::reported(ST_BAD_CRC));
    ++recordOf(handle).errorCount;
    handle->huntState = hsIdle;
}

// Stores header byte `index` (type, then P0..P3).
void storeHeaderByte(transferHandle handle, uint16_t index, uint8_t b) {
    if (index == 0) {
        handle->rxHeader[4] = b;
    } else if (index <= 4) {
        handle->rxHeader[index - 1] = b;
    }
}

}  // namespace

void updateReadCrc(transferHandle handle, uint8_t byte) {
    if (handle->readCrc32) {
        handle->readCrc = crc32Update(byte, handle->readCrc);
    } else {
        handle->readCrc = crc16Update(byte, static_cast<uint16_t>(handle->readCrc));
    }
}

bool checkCrc(transferHandle handle) {
    if (handle->readCrc32) return handle->readCrc == CRC32_RESIDUE;
    updateReadCrc(handle, 0);
    updateReadCrc(handle, 0);
    return handle->readCrc == 0;
}

namespace {

// The byte after a ZDLE (already counted as a CAN): a frame end, a CAN of a
// cancel run, or an escaped byte.
void readEscape(transferHandle handle, uint8_t& out) {
    out = CAN;
    if (!byteReady(handle)) {
        handle->zdlePending = 1;
        return;
    }
    handle->zdlePending = 0;
    const uint8_t c = getByte(handle);
    if (c == CAN) {
        if (++handle->canCount == 5) report(handle, ST_CANCEL);
        return;
    }
    handle->canCount = 0;
    switch (c) {
    case ZCRCE:
        commStatus = ST_GOT_CRCE;
        out = c;
        break;
    case ZCRCG:
        commStatus = ST_GOT_CRCG;
        out = c;
        break;
    case ZCRCQ:
        commStatus = ST_GOT_CRCQ;
        out = c;
        break;
    case ZCRCW:
        commStatus = ST_GOT_CRCW;
        out = c;
        break;
    case ZRUB0:
        out = 0x7F;
        break;
    case ZRUB1:
        out = 0xFF;
        break;
    default:
        out = c ^ 0x40;
        break;
    }
}

// The bytes that end a hex header, in the order they come: CR and LF (either
// with the high bit set), then XON except after ZACK and ZFIN.
enum HexLineEnd : uint8_t { LINE_END_CR = 1, LINE_END_LF = 2, LINE_END_XON = 4 };

uint8_t hexLineEnd(uint8_t type) {
    return LINE_END_CR | LINE_END_LF | (type == ZACK || type == ZFIN ? 0 : LINE_END_XON);
}

// True when `c` is the next byte of the hex header's line end still awaited
// in `trailer`, which then keeps only the bytes that may follow it. A byte
// of it that was lost on the line is not waited for.
bool takeLineEndByte(uint8_t& trailer, uint8_t c) {
    const uint8_t kind = (c & 0x7F) == CR ? LINE_END_CR : (c & 0x7F) == '\n' ? LINE_END_LF : c == XON ? LINE_END_XON : 0;
    if ((trailer & kind) == 0) {
        trailer = 0;
        return false;
    }
    trailer &= static_cast<uint8_t>(~(kind | (kind - 1)));
    return true;
}

// A subpacket longer than the block size: reported, and counted as an error
// and a retry.
void tooLong(transferHandle handle, TransferRecord& r) {
    report(handle, comms::reported(ST_LONG_PACKET));
    ++r.errorCount;
    ++r.retryCount;
}

// Adds a data byte to the subpacket; false when that makes it too long.
bool storeDataByte(transferHandle handle, TransferRecord& r, uint8_t* buffer, uint8_t c) {
    if (++handle->dataLength > r.blockSize) {
        tooLong(handle, r);
        return false;
    }
    buffer[handle->dataLength - 1] = c;
    return true;
}

}  // namespace

void readEscapedByte(transferHandle handle, uint8_t& out) {
    out = CAN;
    if (!handle->zdlePending) {
        const uint8_t c = getByte(handle);
        if (c != ZDLE) {
            handle->canCount = 0;
            out = c;
            return;
        }
        if (++handle->canCount > 5) {
            report(handle, ST_CANCEL);
            return;
        }
    }
    readEscape(handle, out);
}

uint8_t readHexDigit(transferHandle handle) {
    const uint8_t c = getByte(handle);
    if (c == CAN) {
        if (++handle->canCount >= 5) report(handle, ST_CANCEL);
        return 0;
    }
    handle->canCount = 0;
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return 0;
}

void readHexByte(transferHandle handle, uint8_t& out) {
    if (!handle->nibblePending) handle->hexAccumulator = static_cast<uint8_t>(readHexDigit(handle) << 4);
    if (!byteReady(handle)) {
        handle->nibblePending = 1;
        return;
    }
    handle->nibblePending = 0;
    out = static_cast<uint8_t>(handle->hexAccumulator + readHexDigit(handle));
}

bool readHexHeaderByte(transferHandle handle) {
    if (!byteReady(handle)) return false;
    uint8_t b = 0;
    readHexByte(handle, b);
    if (handle->nibblePending || commStatus == ST_CANCEL) return false;
    if (handle->hexIndex == 0) {
        handle->readCrc = 0;
        handle->readCrc32 = 0;
    }
    updateReadCrc(handle, b);
    storeHeaderByte(handle, handle->hexIndex, b);
    if (handle->hexIndex == 6) {
        if (checkCrc(handle)) return true;
        badHeader(handle);
    }
    ++handle->hexIndex;
    return false;
}

bool readBinaryHeaderByte(transferHandle handle, bool crc32) {
    if (!byteReady(handle)) return false;
    uint8_t b = 0;
    readEscapedByte(handle, b);
    if (handle->zdlePending || commStatus == ST_CANCEL) return false;
    if (handle->binaryIndex == 0) {
        handle->readCrc32 = crc32 ? 1 : 0;
        handle->readCrc = crc32 ? 0xFFFFFFFF : 0;
    }
    updateReadCrc(handle, b);
    storeHeaderByte(handle, handle->binaryIndex, b);
    if (handle->binaryIndex == (crc32 ? 8 : 6)) {
        if (checkCrc(handle)) return true;
        badHeader(handle);
    }
    ++handle->binaryIndex;
    return false;
}

void readHuntByte(transferHandle handle, uint8_t& out) {
    uint8_t c = 0;
    do {
        if (!byteReady(handle)) {
            commStatus = comms::STATUS_NO_CHARS;
            return;
        }
        c = getByte(handle);
    } while ((c == XON || c == XOFF) && commStatus == 0);
    c &= 0x7F;
    if (c == CAN) {
        if (++handle->canCount >= 5) report(handle, ST_CANCEL);
    } else {
        handle->canCount = 0;
    }
    out = c;
}

void huntHeader(transferHandle handle) {
    commStatus = ST_HUNTING;
    bool hexHeader = false;
    while (byteReady(handle)) {
        switch (handle->huntState) {
        case hsIdle:
        case hsPad:
        case hsZdle: {
            uint8_t c = 0;
            readHuntByte(handle, c);
            if (commStatus == ST_CANCEL) return;
            // Only XON and XOFF were waiting: nothing to look at.
            const bool none = commStatus == comms::STATUS_NO_CHARS;
            commStatus = ST_HUNTING;
            if (none) return;
            if (handle->huntState == hsIdle) {
                if (c == ZPAD) handle->huntState = hsPad;
            } else if (handle->huntState == hsPad) {
                if (c == ZDLE) {
                    handle->huntState = hsZdle;
                } else if (c != ZPAD) {
                    handle->huntState = hsIdle;
                }
            } else if (c == ZBIN || c == ZBIN32) {
                const bool crc32 = c == ZBIN32;
                handle->huntState = crc32 ? hsBinary32 : hsBinary16;
                handle->binaryIndex = 0;
                handle->zdlePending = 0;
                if (readBinaryHeaderByte(handle, crc32)) handle->huntState = hsComplete;
            } else if (c == ZHEX) {
                handle->huntState = hsHex;
                handle->hexIndex = 0;
                handle->nibblePending = 0;
                hexHeader = readHexHeaderByte(handle);
                if (hexHeader) handle->huntState = hsComplete;
            } else {
                handle->huntState = hsIdle;
            }
            break;
        }
        case hsBinary16:
        case hsBinary32:
            if (readBinaryHeaderByte(handle, handle->huntState == hsBinary32)) handle->huntState = hsComplete;
            break;
        case hsHex:
            hexHeader = readHexHeaderByte(handle);
            if (hexHeader) handle->huntState = hsComplete;
            break;
        default:
            break;
        }
        if (handle->huntState == hsComplete) {
            commStatus = ST_HEADER_READY;
            handle->hexTrailer = hexHeader ? hexLineEnd(rxType(*handle)) : 0;
            const uint8_t last = handle->lastHeaderType;
            if (last == ZACK || last == ZRPOS || last == ZDATA || last == ZEOF) {
                handle->headerPosition = rxPosition(*handle);
            }
            handle->lastHeaderType = rxType(*handle);
            return;
        }
        if (commStatus == ST_BAD_CRC) return;
    }
    commStatus = ST_HUNTING;
}

bool readDataSubpacket(transferHandle handle, uint8_t* buffer) {
    TransferRecord& r = recordOf(handle);
    comms::Port* const port = r.port;
    while (deviceLayer.charReady(port)) {
        if (handle->dataLength == 0 && handle->subpacketPhase == 0) {
            handle->readCrc = handle->readCrc32 ? 0xFFFFFFFF : 0;
        }
        uint8_t c = 0;
        if (handle->subpacketPhase == 0 && !handle->zdlePending) {
            c = takeByte(port);
            // The line end of the hex header that announced this subpacket
            // comes before its data; data that starts with the same bytes
            // is kept.
            if (handle->hexTrailer && handle->dataLength == 0 && takeLineEndByte(handle->hexTrailer, c)) continue;
            handle->hexTrailer = 0;
            if (c != ZDLE) {
                // A run of plain bytes, the bulk of every subpacket: each goes
                // straight in, the CRC and the length kept at hand until a
                // ZDLE or the end of what has arrived.
                const bool crc32 = handle->readCrc32;
                const uint16_t limit = r.blockSize;
                uint32_t crc = handle->readCrc;
                uint16_t length = handle->dataLength;
                uint8_t plain = c;
                bool more = false;
                do {
                    crc = crc32 ? crc32Update(plain, crc) : crc16Update(plain, static_cast<uint16_t>(crc));
                    if (++length > limit) {
                        handle->readCrc = crc;
                        handle->dataLength = length;
                        handle->canCount = 0;
                        tooLong(handle, r);
                        return true;
                    }
                    buffer[length - 1] = plain;
                    more = deviceLayer.charReady(port);
                    if (more) plain = takeByte(port);
                } while (more && plain != ZDLE);
                handle->readCrc = crc;
                handle->dataLength = length;
                handle->canCount = 0;
                if (!more) return false;
            }
            if (++handle->canCount > 5) {
                report(handle, ST_CANCEL);
                return false;
            }
            readEscape(handle, c);
        } else {
            readEscapedByte(handle, c);
        }
        if (handle->zdlePending || commStatus == ST_CANCEL) return false;
        updateReadCrc(handle, c);
        if (handle->subpacketPhase == 0) {
            if (commStatus >= ST_GOT_CRCE && commStatus <= ST_GOT_CRCG) {
                handle->subpacketPhase = 1;
                handle->crcBytesRead = 0;
                handle->frameEndStatus = commStatus;
                continue;
            }
            if (!storeDataByte(handle, r, buffer, c)) return true;
        } else if (++handle->crcBytesRead == (handle->readCrc32 ? 4 : 2)) {
            if (checkCrc(handle)) {
                commStatus = handle->frameEndStatus;
                return true;
            }
            ++r.retryCount;
            ++r.errorCount;
            report(handle, comms::reported(ST_BAD_CRC));
            return true;
        }
    }
    return false;
}

}  // namespace transfer
