// The protocol-independent record of one transfer: its Port, the current
// file, the counters the progress display shows, time limits, option bits
// and the replaceable file and progress hooks. Also the engine's start-up,
// creation and release of a ZModem transfer, the front end's setters and
// getters, and progress reporting.
#pragma once
#include <cstdint>

#include "comms/port.h"
#include "comms/timer.h"
#include "pc/dos.h"

namespace transfer {

struct ZmodemContext;
// Every transfer operation takes the handle first. The context it points to
// begins with the pointer to its TransferRecord.
using transferHandle = ZmodemContext*;

// Events given to the record's fileEventHook.
enum FileEvent : uint8_t {
    FILE_RX_START = 0,
    FILE_RX_DONE = 1,
    FILE_RX_FAILED = 2,
    FILE_RX_REFUSED = 3,
    FILE_TX_START = 4,
    FILE_TX_DONE = 5,
    FILE_TX_ABORTED = 6,
    FILE_TX_SKIPPED = 7,
};

// transferOptions bits.
constexpr uint16_t XFER_SEND_FULL_PATH = 0x0001;
constexpr uint16_t XFER_KEEP_PATH = 0x0002;
constexpr uint16_t XFER_HOLD_DURING_WRITES = 0x0004;
constexpr uint16_t XFER_LARGE_BUFFERS = 0x8000;
constexpr uint16_t defaultTransferOptions = 0;

using StatusHook = void (*)(transferHandle handle, bool first, bool last);
using NextFileHook = bool (*)(transferHandle handle, char* destination);
using FileEventHook = void (*)(transferHandle handle, FileEvent event);
using AcceptFileHook = bool (*)(transferHandle handle);
using IdleHook = void (*)(transferHandle handle);
using FileHook = void (*)(transferHandle handle);
// Fills `destination` with up to `length` bytes from filePosition; shortens
// `length` at the end of the file; true at the end of the file or on error.
using ReadBlockHook = bool (*)(transferHandle handle, uint8_t* destination, uint16_t& length);
// Stores a received block at filePosition; true on error.
using WriteBlockHook = bool (*)(transferHandle handle, const uint8_t* data, uint16_t length);

constexpr int FILE_NAME_SIZE = 81;    // 80 characters and the NUL
constexpr int SEND_SPEC_SIZE = 81;
constexpr int RECEIVE_DIR_SIZE = 68;
constexpr uint16_t FILE_BUFFER_SIZE = 8192;

struct TransferRecord {
    comms::Port* port = nullptr;
    uint32_t fileSize = 0;
    // Sending: DOS packed date/time; receiving: seconds since 1970.
    uint32_t fileTime = 0;
    StatusHook statusHook = nullptr;
    uint32_t runningCrc = 0;
    uint16_t headerTimeout = 0;
    uint16_t retryLimit = 0;
    uint16_t blockSize = 0;
    uint16_t transferOptions = 0;
    uint16_t sendTimeout = 0;
    char fileName[FILE_NAME_SIZE] = {};
    NextFileHook nextFileHook = nullptr;
    pc::dos::FindData findRecord;
    char sendSpec[SEND_SPEC_SIZE] = {};
    bool firstSearch = false;
    char receiveDir[RECEIVE_DIR_SIZE] = {};
    FileEventHook fileEventHook = nullptr;
    AcceptFileHook acceptFileHook = nullptr;
    IdleHook idleHook = nullptr;
    uint32_t bytesRemaining = 0;
    uint32_t bytesTransferred = 0;
    uint16_t retryCount = 0;
    uint16_t errorCount = 0;
    comms::Timer transferClock;
    uint32_t elapsedTicks = 0;
    uint8_t hookDepth = 0;
    uint16_t blockOverhead = 0;
    comms::Timer reportTimer;
    bool progressChanged = false;
    uint16_t reportInterval = 0;
    FileHook openSendHook = nullptr;
    ReadBlockHook readBlockHook = nullptr;
    FileHook closeSendHook = nullptr;
    FileHook openReceiveHook = nullptr;
    WriteBlockHook writeBlockHook = nullptr;
    FileHook closeReceiveHook = nullptr;
    pc::dos::Handle fileHandle = 0;
    uint8_t* fileBuffer = nullptr;
    uint32_t bufferStart = 0;
    uint32_t bufferEnd = 0;
    uint32_t bufferMark = 0;
    uint32_t filePosition = 0;
    uint32_t endOfData = 0;
    bool endInBuffer = false;
    bool fileOpen = false;
};

// The record of a handle.
inline TransferRecord& recordOf(transferHandle handle) { return **reinterpret_cast<TransferRecord**>(handle); }

// Start-up of the engine, once per run: the library steps it needs and the
// day number of 1 January 1970.
void transferStartup();
// Start afresh (tests).
void resetTransferStartup();

// Creates a TransferRecord and a ZModem context for the Port; success is
// commStatus 0, and then `handle` holds the new transfer.
void createZmodem(transferHandle& handle, comms::Port* port, uint16_t options);
void destroyZmodem(transferHandle handle);

// Setters for the front end.
void setStatusHook(transferHandle handle, StatusHook hook);
void setSendSpec(transferHandle handle, const char* text);
void setReceiveDir(transferHandle handle, const char* text);

// Getters for the progress display.
char* getFileName(transferHandle handle, char* destination);  // 13 bytes
uint32_t getFileSize(transferHandle handle);
uint32_t getBytesTransferred(transferHandle handle);
uint32_t getElapsedTicks(transferHandle handle);
uint16_t getErrorCount(transferHandle handle);

// Progress reporting through the statusHook.
void reportProgress(transferHandle handle, bool first, bool last);
void beginProgress(transferHandle handle);
void endProgress(transferHandle handle);
void resetProgress(transferHandle handle);

// The file data among `queued` bytes waiting in the transmit ring, allowing
// `overhead` framing bytes per block of `blockSize`.
uint32_t queuedData(uint16_t queued, uint16_t blockSize, uint16_t overhead);

}  // namespace transfer
