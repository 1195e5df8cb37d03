// The transfer record: engine start-up, creation and release of a ZModem
// transfer, the front end's setters and getters, and progress reporting.
#include "transfer/transfer_record.h"

#include <cstring>
#include <new>

#include "comms/calendar.h"
#include "comms/port_ops.h"
#include "comms/status.h"
#include "comms/system_support.h"
#include "comms/text_support.h"
#include "transfer/file_hooks.h"
#include "transfer/zmodem_context.h"
#include "transfer/zmodem_protocol.h"
#include "transfer/zmodem_receiver.h"
#include "transfer/transfer_ticks.h"
#include "transfer/transfer_time.h"

namespace transfer {

using comms::commStatus;

namespace {

bool engineStarted = false;

// The generic defaults of a new record. A ZModem transfer replaces the
// header timeout and the block size with its own values below; the generic
// ones are set first all the same, as every new record gets them.
constexpr uint16_t GENERIC_HEADER_TIMEOUT = TEN_SECONDS_TICKS;
constexpr uint16_t GENERIC_BLOCK_SIZE = 128;
constexpr uint16_t RETRY_LIMIT = 10;
constexpr uint16_t REPORT_INTERVAL = FIVE_SECONDS_TICKS;
// Waits for room in the transmit ring, for an acknowledgement, or for the
// ring to drain.
constexpr uint16_t SEND_TIMEOUT = SIXTY_SECONDS_TICKS;
// ZModem: waits for a header or for data, and the framing bytes allowed per
// block when queued output is taken back from the bytes transferred.
constexpr uint16_t ZMODEM_HEADER_TIMEOUT = SIXTY_SECONDS_TICKS;
constexpr uint16_t ZMODEM_BLOCK_OVERHEAD = 20;

void noStatus(transferHandle, bool, bool) {}
void noFileEvent(transferHandle, FileEvent) {}
bool acceptEveryFile(transferHandle) { return true; }
void noIdle(transferHandle) {}

void releaseBuffers(ZmodemContext* context) {
    comms::freeAndClear(context->dataBuffer);
    comms::freeAndClear(context->sendBuffer);
}

// Copies at most size - 1 characters and the NUL.
void copyText(char* destination, const char* text, size_t size) {
    const size_t length = strnlen(text, size - 1);
    std::memcpy(destination, text, length);
    destination[length] = 0;
}

}  // namespace

void transferStartup() {
    if (engineStarted) return;
    engineStarted = true;
    comms::installCriticalErrorHandler();
    comms::installNullLayer();
    epochDate = comms::dateToDays(1, 1, 1970);
}

void resetTransferStartup() { engineStarted = false; }

void createZmodem(transferHandle& handle, comms::Port* port, uint16_t options) {
    commStatus = 0;
    handle = nullptr;
    auto* record = new (std::nothrow) TransferRecord;
    if (record == nullptr) {
        comms::deviceLayer.reportError(port, comms::STATUS_NO_MEMORY);
        return;
    }
    record->port = port;
    record->statusHook = noStatus;
    record->headerTimeout = GENERIC_HEADER_TIMEOUT;
    record->retryLimit = RETRY_LIMIT;
    record->blockSize = GENERIC_BLOCK_SIZE;
    record->transferOptions = options;
    record->nextFileHook = nextMatchingFile;
    record->fileEventHook = noFileEvent;
    record->acceptFileHook = acceptEveryFile;
    record->idleHook = noIdle;
    record->reportInterval = REPORT_INTERVAL;
    record->openSendHook = openFileForSend;
    record->readBlockHook = readFileBlock;
    record->closeSendHook = closeSendFile;
    record->writeBlockHook = writeFileBlock;
    record->sendTimeout = SEND_TIMEOUT;

    auto* context = new (std::nothrow) ZmodemContext;
    if (context == nullptr) {
        delete record;
        comms::deviceLayer.reportError(port, comms::STATUS_NO_MEMORY);
        return;
    }
    context->record = record;
    context->largeBuffers = (options & XFER_LARGE_BUFFERS) ? 1 : 0;
    const uint16_t dataSize = DATA_BUFFER_SIZES[context->largeBuffers];
    const uint16_t sendSize = SEND_BUFFER_SIZES[context->largeBuffers];
    // The transmitter puts a whole escaped subpacket into the ring at once.
    // Its blocks stay at the normal size even with large buffers (these
    // serve the longer subpackets a receiver takes), so the ring must hold
    // one of the normal size.
    if (port->buffered && port->txSize < SEND_BUFFER_SIZES[0] + SUBPACKET_TRAILER_ROOM) {
        commStatus = comms::reported(ST_RING_TOO_SMALL);
        delete context;
        delete record;
        return;
    }
    if (!comms::allocInto(dataSize, context->dataBuffer) || !comms::allocInto(sendSize, context->sendBuffer)) {
        releaseBuffers(context);
        delete context;
        delete record;
        comms::deviceLayer.reportError(port, comms::STATUS_NO_MEMORY);
        return;
    }
    context->dataCapacity = dataSize;
    record->filePosition = 0;
    context->headerPosition = 0;
    context->useCrc32 = 1;
    context->sendCrc32 = 1;
    record->fileTime = 0;
    context->resumeFiles = 0;
    context->largeBuffers = 0;
    record->blockSize = DATA_BUFFER_SIZES[0];
    std::memset(context->attention, 0, sizeof context->attention);
    context->management = ZMNEW;
    context->keepManagement = 0;
    record->fileOpen = false;
    record->blockOverhead = ZMODEM_BLOCK_OVERHEAD;
    record->headerTimeout = ZMODEM_HEADER_TIMEOUT;
    record->openReceiveHook = zmodemOpenReceive;
    record->closeReceiveHook = zmodemCloseReceive;
    context->blockReduced = 0;
    context->blocksSinceReduce = 0;
    context->zdlePending = 0;
    context->nibblePending = 0;
    context->finTimeout = FIN_TIMEOUT;
    context->finRetries = FIN_RETRIES;
    handle = context;
}

void destroyZmodem(transferHandle handle) {
    if (handle == nullptr) return;
    releaseBuffers(handle);
    delete handle->record;
    delete handle;
}

void setStatusHook(transferHandle handle, StatusHook hook) { recordOf(handle).statusHook = hook; }

void setSendSpec(transferHandle handle, const char* text) {
    copyText(recordOf(handle).sendSpec, text, SEND_SPEC_SIZE);
}

void setReceiveDir(transferHandle handle, const char* text) {
    char* dir = recordOf(handle).receiveDir;
    copyText(dir, text, RECEIVE_DIR_SIZE);
    for (char* p = dir; *p != 0; ++p) *p = static_cast<char>(comms::toUpper(static_cast<uint8_t>(*p)));
}

char* getFileName(transferHandle handle, char* destination) {
    return comms::fileNamePart(recordOf(handle).fileName, destination);
}

uint32_t getFileSize(transferHandle handle) { return recordOf(handle).fileSize; }

uint32_t queuedData(uint16_t queued, uint16_t blockSize, uint16_t overhead) {
    const int32_t estimate = static_cast<int32_t>(queued) - static_cast<int32_t>(overhead) * (queued / blockSize);
    return estimate > 0 ? static_cast<uint32_t>(estimate) : 0;
}

uint32_t getBytesTransferred(transferHandle handle) {
    const TransferRecord& r = recordOf(handle);
    const uint16_t queued = comms::portTxPending(r.port);
    if (queued < r.blockSize) return r.bytesTransferred;
    const uint32_t back = queuedData(queued, r.blockSize, r.blockOverhead);
    return back < r.bytesTransferred ? r.bytesTransferred - back : 0;
}

uint32_t getElapsedTicks(transferHandle handle) { return recordOf(handle).elapsedTicks; }

uint16_t getErrorCount(transferHandle handle) { return recordOf(handle).errorCount; }

void reportProgress(transferHandle handle, bool first, bool last) {
    const StatusCode kept = commStatus;
    if (kept == ST_HEADER_READY || kept == ST_HUNTING) commStatus = 0;
    recordOf(handle).statusHook(handle, first, last);
    commStatus = kept;
}

void beginProgress(transferHandle handle) {
    TransferRecord& r = recordOf(handle);
    reportProgress(handle, r.hookDepth == 0, false);
    ++r.hookDepth;
}

void endProgress(transferHandle handle) {
    TransferRecord& r = recordOf(handle);
    if (r.hookDepth == 0) return;
    --r.hookDepth;
    reportProgress(handle, false, r.hookDepth == 0);
}

void resetProgress(transferHandle handle) {
    TransferRecord& r = recordOf(handle);
    if (r.hookDepth == 0) {
        r.fileSize = 0;
        r.bytesRemaining = 0;
    }
    r.bytesTransferred = 0;
    r.elapsedTicks = 0;
    r.retryCount = 0;
    r.errorCount = 0;
}

}  // namespace transfer
