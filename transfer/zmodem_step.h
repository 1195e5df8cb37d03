// The frame that every step of the two ZModem state machines shares, and the
// table through which a machine gives each of its states its work. A step
// takes up the status the last step left, tests the user abort, makes the
// periodic progress report, hunts for a header in the states that wait for
// one, does the state's work, and tells the driving loop how to go on by the
// state it has reached.
#pragma once
#include <cstdint>

#include "comms/status.h"
#include "comms/timer.h"
#include "transfer/zmodem_context.h"

namespace transfer {

// What a step tells the loop that drives it.
enum class StepResult : uint8_t {
    Again,     // call again at once
    Waiting,   // waiting for input or time: the loop idles before the next call
    Finished,  // the transfer has ended; its result is in commStatus
};

// What the common frame reads for a state before the state's work.
enum class StateInput : uint8_t {
    None,     // the state reads for itself, or reads nothing
    Headers,  // the header hunt; the work then finds in commStatus
              // ST_HEADER_READY (the header is in rxHeader), ST_HUNTING,
              // ST_BAD_CRC, or STATUS_TIMED_OUT (stateTimer ran out in silence)
};

// The work of one state: it looks at commStatus and moves `state` on.
using StateWork = void (*)(ZmodemContext& z, TransferRecord& r);

struct StateEntry {
    StateWork work = nullptr;  // none: nothing to do, or no state has the number
    StateInput input = StateInput::None;
    StepResult result = StepResult::Again;  // of a step that ends in this state
    // Ticks to the next progress report when it is made in this state; 0
    // means the record's reportInterval.
    uint16_t reportTicks = 0;
};

// The most states a machine has: the receiver's numbers run from 17 to 35.
constexpr uint16_t MAX_STATES = 19;

// A state machine: its states by number, from `firstState` on.
struct StateMachine {
    uint16_t firstState = 0;
    uint16_t abortState = 0;  // where a user abort or a cancel from the remote leads
    // Called before each periodic progress report; none: nothing to prepare.
    StateWork beforeReport = nullptr;
    StateEntry states[MAX_STATES] = {};

    constexpr void set(uint16_t state, StateWork work, StateInput input, StepResult result,
                       uint16_t reportTicks = 0) {
        states[state - firstState] = {work, input, result, reportTicks};
    }
};

// The start shared by both machines: the Port leaves plain status codes
// while the transfer runs, the progress display starts, and the first step
// runs `state` with no status carried over.
void startSteps(transferHandle handle, uint16_t state);
// One step of `machine` on the transfer.
StepResult runStep(transferHandle handle, const StateMachine& machine);

// Arms the state timer: a header or data must come within headerTimeout.
inline void armHeaderTimer(ZmodemContext& z, const TransferRecord& r) {
    comms::timerSet(z.stateTimer, r.headerTimeout);
}

// The hunt found no header in time, or a header that failed its CRC.
inline bool timedOutOrBadHeader() {
    return comms::commStatus == comms::STATUS_TIMED_OUT || comms::commStatus == ST_BAD_CRC;
}

// The hunt found a header; its type is rxType.
inline bool headerReady() { return comms::commStatus == ST_HEADER_READY; }

}  // namespace transfer
