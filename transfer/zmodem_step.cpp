// One step of a ZModem state machine: the frame around the state's work.
#include "transfer/zmodem_step.h"

#include "comms/port_ops.h"
#include "transfer/zmodem_framing.h"

namespace transfer {

using comms::commStatus;

namespace {

constexpr StateEntry NO_STATE{};

const StateEntry& entryOf(const StateMachine& machine, uint16_t state) {
    const auto index = static_cast<uint16_t>(state - machine.firstState);
    return index < MAX_STATES ? machine.states[index] : NO_STATE;
}

// At the start of every step: a report when the counters changed or the
// report timer ran out.
void reportWhenDue(ZmodemContext& z, TransferRecord& r, const StateMachine& machine) {
    if (!r.progressChanged && !comms::timerExpired(r.reportTimer)) return;
    if (machine.beforeReport != nullptr) machine.beforeReport(z, r);
    reportProgress(&z, false, false);
    const uint16_t ticks = entryOf(machine, z.state).reportTicks;
    comms::timerSet(r.reportTimer, ticks != 0 ? ticks : r.reportInterval);
    r.progressChanged = false;
}

// While bytes keep coming the hunt goes on; only a silent wait times out.
void huntOrTimeOut(ZmodemContext& z, const TransferRecord& r, const StateMachine& machine) {
    if (comms::deviceLayer.charReady(r.port)) {
        comms::timerSet(z.quietTimer, QUIET_LINE_TICKS);
        huntHeader(&z);
        if (commStatus == ST_CANCEL) z.state = machine.abortState;
    } else {
        commStatus = comms::timerExpired(z.stateTimer) ? StatusCode{comms::STATUS_TIMED_OUT} : StatusCode{ST_HUNTING};
    }
}

}  // namespace

void startSteps(transferHandle handle, uint16_t state) {
    TransferRecord& r = recordOf(handle);
    r.port->stripClass = true;
    resetProgress(handle);
    beginProgress(handle);
    comms::timerSet(r.reportTimer, r.reportInterval);
    handle->state = state;
    handle->huntState = hsIdle;
    handle->savedStatus = 0;
}

StepResult runStep(transferHandle handle, const StateMachine& machine) {
    ZmodemContext& z = *handle;
    TransferRecord& r = recordOf(handle);
    commStatus = z.savedStatus;
    if (z.savedStatus != ST_CANCEL && checkUserAbort(handle)) {
        commStatus = ST_CANCEL;
        z.state = machine.abortState;
    }
    reportWhenDue(z, r, machine);
    if (entryOf(machine, z.state).input == StateInput::Headers) huntOrTimeOut(z, r, machine);
    const StateWork work = entryOf(machine, z.state).work;
    if (work != nullptr) work(z, r);

    const StepResult result = entryOf(machine, z.state).result;
    // The hunt's own statuses never outlive the step.
    if (commStatus == ST_HEADER_READY || commStatus == ST_HUNTING) commStatus = 0;
    if (z.huntState == hsComplete) z.huntState = hsIdle;
    z.savedStatus = commStatus;
    return result;
}

}  // namespace transfer
