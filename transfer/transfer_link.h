// The application's pairing of a serial line with a ZModem transfer, and the
// upload that runs over it.
#pragma once

#include "comms/serial_line.h"
#include "transfer/transfer_record.h"

namespace transfer {

struct TransferLink {
    comms::SerialLine* line = nullptr;
    transferHandle transfer = nullptr;  // empty when creating it failed
};

// The application's progress display, installed as the status hook of every
// transfer a link creates (none: the record's own no-op stays).
extern StatusHook transferProgressHook;

// Creates the link and its ZModem transfer on the line's port; success is
// `transfer` not empty. Free the object with delete after closeTransferLink.
TransferLink* openTransferLink(comms::SerialLine* line, uint16_t options = defaultTransferOptions);
void closeTransferLink(TransferLink* link);
// Uploads every file `fileSpec` names (wildcards allowed in its last part);
// returns when the transmitter has finished, the result in commStatus.
void sendFiles(TransferLink* link, const char* fileSpec);

}  // namespace transfer
