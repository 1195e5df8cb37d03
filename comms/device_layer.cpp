// The device-layer table, the NullLayer that fills it first, the table of
// open ports, and the exit procedure that closes every port still open.
#include "comms/exit_procs.h"
#include "comms/port.h"

namespace comms {

DeviceLayer deviceLayer{};
Port* portTable[PORT_TABLE_SIZE + 1] = {};

namespace {

bool nullLayerInstalled = false;
bool startedUp = false;
ExitProc displacedByCore = nullptr;

// A NullLayer entry of any signature: it only reports that no device layer
// is installed.
template <typename Entry>
struct NoLayer;

template <typename Result, typename... Args>
struct NoLayer<Result (*)(Args...)> {
    static Result entry(Args...) {
        commStatus = STATUS_NO_LAYER;
        return Result();
    }
};

template <typename Entry>
void fillNull(Entry& entry) {
    entry = &NoLayer<Entry>::entry;
}

// Closes every port still open.
void coreExitProc() {
    exitProc = displacedByCore;
    for (int slot = 1; slot <= PORT_TABLE_SIZE; ++slot) {
        if (portTable[slot] != nullptr) portTable[slot]->closeEntry(&portTable[slot]);
    }
}

}  // namespace

void installNullLayer() {
    if (nullLayerInstalled) return;
    nullLayerInstalled = true;
    DeviceLayer& layer = deviceLayer;
    fillNull(layer.configurePort);
    fillNull(layer.flush);
    fillNull(layer.bufferCounts);
    fillNull(layer.setXonXoffChars);
    fillNull(layer.xonXoffState);
    fillNull(layer.setXonXoff);
    fillNull(layer.hwFlowState);
    fillNull(layer.setHwFlow);
    fillNull(layer.modemStatus);
    fillNull(layer.lineStatus);
    fillNull(layer.reportError);
    fillNull(layer.restoreState);
    fillNull(layer.saveState);
    fillNull(layer.disableInterrupts);
    fillNull(layer.enableInterrupts);
    fillNull(layer.sendBreak);
    fillNull(layer.txReady);
    fillNull(layer.charReady);
    fillNull(layer.kickTransmitter);
    fillNull(layer.queueChar);
    fillNull(layer.peekChar);
    fillNull(layer.getChar);
    fillNull(layer.getModemControl);
    fillNull(layer.setModemControl);
    fillNull(layer.getLineSettings);
    fillNull(layer.setLineSettings);
    fillNull(layer.close);
    fillNull(layer.openRaw);
    fillNull(layer.open);
    for (Port*& entry : portTable) entry = nullptr;
    installExitProc(coreExitProc, displacedByCore);
}

void commStartup() {
    if (startedUp) return;
    startedUp = true;
    installCriticalErrorHandler();
    installNullLayer();
}

void resetDeviceLayer() {
    nullLayerInstalled = false;
    startedUp = false;
    displacedByCore = nullptr;
    deviceLayer = DeviceLayer{};
    for (Port*& entry : portTable) entry = nullptr;
}

}  // namespace comms
