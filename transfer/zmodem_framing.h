// The byte-level layer of the ZModem engine: CRCs of the frame in progress,
// ZDLE escaping, hex and binary headers, data subpackets, the header hunt,
// the cancel sequence, the attention string and the user-abort test.
//
// Every reading routine is non-blocking: it consumes only bytes already in
// the Port's receive ring, keeps its progress in the context, and returns
// when the ring is empty; the state machines call it again on their next step.
#pragma once
#include <cstdint>

#include "transfer/zmodem_context.h"

namespace transfer {

// CRC of the frame being sent.
void updateCrc(transferHandle handle, uint8_t byte);
void sendCrc(transferHandle handle);
// CRC of the frame being read.
void updateReadCrc(transferHandle handle, uint8_t byte);
bool checkCrc(transferHandle handle);

// Sending.
void sendEscapedByte(transferHandle handle, uint8_t byte);
// The escaped form of `byte` (one or two bytes) into `out`.
void escapeByte(transferHandle handle, uint8_t byte, uint8_t* out, uint16_t& count);
void sendHexByte(transferHandle handle, uint8_t byte);
void sendHexHeader(transferHandle handle, uint8_t type);
void sendBinaryHeader(transferHandle handle, uint8_t type);
void prepareDataSubpacket(transferHandle handle, const uint8_t* data, uint16_t length);
void sendDataSubpacket(transferHandle handle);
void sendAttention(transferHandle handle);
void sendCancel(transferHandle handle);
// The cancel sequence, leaving `status` in commStatus instead of the cancel's
// own: the failure that made the transfer give up stays its result.
void sendCancelKeepingStatus(transferHandle handle, StatusCode status);
void cancelTransfer(transferHandle handle);
// True when the Port's abort check asks to give up (the transfer is then
// cancelled).
bool checkUserAbort(transferHandle handle);

// Receiving.
void readHuntByte(transferHandle handle, uint8_t& out);
uint8_t readHexDigit(transferHandle handle);
// Sets nibblePending when only the high digit was there.
void readHexByte(transferHandle handle, uint8_t& out);
// Sets zdlePending when a ZDLE was the last byte there.
void readEscapedByte(transferHandle handle, uint8_t& out);
bool readHexHeaderByte(transferHandle handle);
bool readBinaryHeaderByte(transferHandle handle, bool crc32);
// Leaves ST_HEADER_READY (header in rxHeader), ST_HUNTING or ST_CANCEL.
void huntHeader(transferHandle handle);
// True when the subpacket has ended; commStatus tells how.
bool readDataSubpacket(transferHandle handle, uint8_t* buffer);

// The cancel sequence: 8 CAN, 10 BS.
extern const char CANCEL_SEQUENCE[];

}  // namespace transfer
