// The terminal loop.
#include "app/terminal_loop.h"

#include "app/app_state.h"
#include "app/commands.h"
#include "app/operations.h"
#include "app/terminal_keys.h"
#include "app/zmodem_watch.h"
#include "comms/port_ops.h"
#include "terminal/emulator.h"

namespace app {

namespace {

// flowCheck counts up to this and then tests on the next pass, so CTS is looked at once every 1001
// passes.
constexpr uint16_t FLOW_CHECK_PASSES = 1000;
// A key or a received byte resets the idle count, so the carrier is checked only on the 101st
// quiet pass in a row.
constexpr uint16_t IDLE_PASSES = 100;
// A carrier up for no longer than this was not a connection.
constexpr int32_t SHORTEST_CALL_TICKS = 200;
// Received bytes handed to the emulator in one pass at most, so that keys and
// a request to stop are seen while a host keeps sending.
constexpr int DRAIN_LIMIT = 1024;
// The note that no port is open comes at most this often while keys are typed.
constexpr uint32_t NO_PORT_NOTE_TICKS = 91;

// Set only while runTerminalLoop runs.
bool loopRunning = false;
// When this is set, loopBetweenCommands returns false, so requestShutdown shuts down at once
// instead of waiting.
bool commandRunning = false;
// Set by stopLoop and cleared only by resetTerminalLoop; it ends both the draining and the pass.
bool stopRequested = false;

// Marks a command running inside the loop's pass.
class CommandScope {
public:
    // Saving the outer value lets nested scopes work: an inner scope that ends inside an outer one
    // leaves the flag set.
    CommandScope() : outer_(commandRunning) { commandRunning = true; }
    ~CommandScope() { commandRunning = outer_; }
    CommandScope(const CommandScope&) = delete;
    CommandScope& operator=(const CommandScope&) = delete;

private:
    bool outer_;
};

// A key for the line while no port is open: say how to get one.
bool lineMissing(LoopState& state) {
    if (openPort() != nullptr) return false;
    const uint32_t now = readTicks();
    // The note shows the first time, then at most once every 91 ticks; a tick count lower than the
    // last note's also lets it show again. The key is swallowed either way.
    if (!state.noPortNoteShown || now - state.lastNoPortNote >= NO_PORT_NOTE_TICKS || now < state.lastNoPortNote) {
        displayWarning("No serial port is open!  Press Alt-F to search for the modem.");
        state.lastNoPortNote = now;
        state.noPortNoteShown = true;
    }
    return true;
}

void drainIntoTerminal(LoopState& state) {
    for (int taken = 0; taken < DRAIN_LIMIT && !stopRequested; ++taken) {
        // The port is checked again before each byte, since the watch that ran on the previous
        // byte runs inside a command scope.
        if (openPort() == nullptr) return;
        const int16_t c = comms::lineGetChar(appState.port);
        // A negative value means nothing more has been received.
        if (c < 0) return;
        state.idleCount = 0;
        terminal::terminalFeed(static_cast<uint8_t>(c));
        // The watch counts as a command, so a shutdown asked for while it runs happens at once.
        CommandScope transferMayStart;
        zmodemWatch(state.patternIndex, static_cast<uint8_t>(c));
    }
}

}  // namespace

// Alt-= toggles Doorway mode even in Doorway mode. Doorway mode sends every other non-character,
// non-editing key as NUL plus its scan code and skips the command keys. Otherwise a key that is
// not a command falls through to the terminal table.
void handleKey(ui::KeyCode key, LoopState& state) {
    if (key == KEY_ALT_EQUALS) {
        terminal::setDoorwayMode(!terminal::emulator.doorwayMode);
        return;
    }
    if (key >= 1 && key <= 255) {
        if (!lineMissing(state)) sendChar(static_cast<uint8_t>(key));
        return;
    }
    if (const uint8_t code = editingKeyCode(key); code != 0) {
        if (!lineMissing(state)) sendChar(code);
        return;
    }
    if (terminal::emulator.doorwayMode) {
        if (!lineMissing(state)) sendScanCode(key);
        return;
    }
    int result;
    {
        CommandScope command;
        result = dispatchCommandKey(key);
    }
    if (result == COMMAND_EXIT) state.quit = true;
    else if (result == NOT_A_COMMAND && !lineMissing(state)) sendTerminalKey(key);
}

void flowCheck(LoopState& state) {
    if (state.flowCheckCount < FLOW_CHECK_PASSES) {
        ++state.flowCheckCount;
        return;
    }
    state.flowCheckCount = 0;
    comms::Port* port = openPort();
    if (port == nullptr) return;
    // When CTS is up, hardware flow control is switched on. If it is still off, the pending flag
    // stays set and the test repeats after another 1001 passes.
    if (comms::portCts(port)) comms::setLineFlowControl(appState.port, 1);
    if (appState.port->flowControl != 1) return;
    const uint16_t attribute = appState.terminalWindow->attribute;
    showText("\r\n\n\033[1;37;44mHardware flow control now on!");
    appState.terminalWindow->attribute = attribute;
    showLine("\n");
    appState.flowCheckPending = false;
}

void carrierWatch(LoopState& state) {
    comms::Port* port = openPort();
    if (port == nullptr) return;
    if (comms::portCarrier(port)) {
        // Zero means no carrier has been recorded; only the first tick it is seen up is kept.
        if (state.carrierSince == 0) state.carrierSince = static_cast<int32_t>(readTicks());
        return;
    }
    if (state.carrierSince <= 0) return;
    const int32_t elapsed = static_cast<int32_t>(readTicks()) - state.carrierSince;
    // A carrier that drops within 200 ticks is simply forgotten: up at 1000 and down at 1150 is
    // 150 ticks, not a call; down at 1300 is 300 ticks, an ended call.
    if (elapsed <= SHORTEST_CALL_TICKS) {
        state.carrierSince = 0;
        return;
    }
    // The call has ended.
    if (appState.exitWhenCallEnds) {
        state.quit = true;
        return;
    }
    // The cursor is saved before the terminal reset. Afterwards it is restored and everything from
    // it down is cleared, and a call's changed speed goes back to the configured one.
    showText("\033[s");
    terminal::resetTerminal();
    state.carrierSince = 0;
    if (appState.currentSpeed != appState.configuredSpeed) {
        appState.currentSpeed = appState.configuredSpeed;
        comms::portSetBaud(port, appState.currentSpeed);
        refreshStatusLine();
    }
    showText("\033[u\033[J");
}

void loopPass(LoopState& state) {
    // A pass reads at most one key, then drains received bytes, then watches the carrier only when
    // idle. The stop request is looked at last, so a pass always completes.
    if (appState.flowCheckPending) flowCheck(state);
    if (const ui::KeyCode key = ui::pollKey(); key != 0) {
        state.idleCount = 0;
        userPressedAKey();
        handleKey(key, state);
    }
    drainIntoTerminal(state);
    if (++state.idleCount > IDLE_PASSES) {
        state.idleCount = 0;
        carrierWatch(state);
    }
    if (stopRequested) state.quit = true;
}

void runTerminalLoop() {
    LoopState state;
    // Each run starts with fresh LoopState counters.
    loopRunning = true;
    while (!state.quit) loopPass(state);
    loopRunning = false;
}

bool loopBetweenCommands() { return loopRunning && !commandRunning; }

void stopLoop() { stopRequested = true; }

void resetTerminalLoop() {
    loopRunning = commandRunning = stopRequested = false;
    resetZmodemWatch();
}

}  // namespace app
