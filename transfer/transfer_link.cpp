// Transfer links: a ZModem transfer on an open line, and the upload driver.
#include "transfer/transfer_link.h"

#include <new>

#include "comms/port_ops.h"
#include "transfer/zmodem_context.h"
#include "transfer/zmodem_transmitter.h"

namespace transfer {

using comms::commStatus;

StatusHook transferProgressHook = nullptr;

// Returns null only when the link itself cannot be allocated; when createZmodem fails, the link
// still comes back with transfer left empty and the reason in commStatus, and the progress hook is
// installed only on success.
TransferLink* openTransferLink(comms::SerialLine* line, uint16_t options) {
    auto* link = new (std::nothrow) TransferLink;
    if (link == nullptr) return nullptr;
    link->line = line;
    createZmodem(link->transfer, line->port, options);
    if (commStatus != 0) {
        link->transfer = nullptr;
        return link;
    }
    if (transferProgressHook != nullptr) setStatusHook(link->transfer, transferProgressHook);
    return link;
}

void closeTransferLink(TransferLink* link) {
    if (link->transfer == nullptr) return;
    destroyZmodem(link->transfer);
    link->transfer = nullptr;
}

void sendFiles(TransferLink* link, const char* fileSpec) {
    transferHandle handle = link->transfer;
    TransferRecord& r = recordOf(handle);
    comms::portFlushRx(link->line->port);
    setSendSpec(handle, fileSpec);
    transmitterStart(handle);
    // A failed start returns before the state is set and before endProgress is called.
    if (commStatus != 0) return;
    handle->state = tsStart;
    // The idle hook runs once before every transmitter step, the first one included, until a step
    // reports Finished.
    do {
        r.idleHook(handle);
    } while (transmitterStep(handle) != StepResult::Finished);
    endProgress(handle);
    link->line->port->stripClass = false;
}

}  // namespace transfer
