// The ZModem receiver: a non-blocking state machine that invites the sender,
// takes each offered file (create, resume or skip), asks for data at the
// right position, stores it, recovers from errors by asking again from the
// last good position, and ends the batch with the ZFIN / "OO" exchange.
#pragma once
#include <cstdint>

#include "transfer/transfer_ticks.h"
#include "transfer/zmodem_context.h"
#include "transfer/zmodem_protocol.h"
#include "transfer/zmodem_step.h"

namespace transfer {

// Receiver states (`state`).
enum : uint16_t {
    rsSendInit = 17,
    rsInitDelay = 18,
    rsWaitHeader = 19,
    rsReadFileInfo = 20,
    rsStoreAttention = 21,
    rsReadAttention = 22,
    rsSendPosition = 23,
    rsOpenFile = 24,
    rsWaitData = 25,
    rsReadData = 26,
    rsWaitAfterFrame = 28,
    rsCheckEof = 29,
    rsSendFin = 30,
    rsWaitOverAndOut = 31,
    rsAbort = 32,
    rsDrain = 33,
    rsFinish = 34,
    rsDone = 35,
};

// Ticks between an invitation's cue and the ZRINIT sent for it.
constexpr uint16_t ZRINIT_DELAY = HALF_SECOND_TICKS;
// ZF0 of the ZRINIT sent: full duplex, overlapped I/O, break, CRC-32.
constexpr uint8_t RECEIVER_CAPABILITIES = CANFDX | CANOVIO | CANBRK | CANFC32;
// Retries of data exchanges before the receiver gives up.
constexpr uint16_t DATA_RETRY_LIMIT = 20;

// Runs a whole download; the result is left in commStatus.
void receiveFiles(transferHandle handle);
void receiverStart(transferHandle handle);
StepResult receiverStep(transferHandle handle);

void parseFileInfo(transferHandle handle);
// The receiver's openReceiveHook and closeReceiveHook.
void zmodemOpenReceive(transferHandle handle);
void zmodemCloseReceive(transferHandle handle);
void storeDataSubpacket(transferHandle handle);

// True when `name` (a base name and extension, upper case) may be created
// in the receive directory: not empty, not only dots, no control characters
// or wildcards, not a DOS device name.
bool safeReceivedName(const char* name);

}  // namespace transfer
