// Fuzz target: arbitrary bytes from the host, received on COM1 and handed to
// the terminal emulator as the terminal loop does, so that the bytes the
// emulator reads straight from the line (designators, VT52 addresses, music)
// come from the same input. The machine is headless: an in-memory cable, a
// silent speaker and a manual clock that jumps a second whenever the program
// waits, so timeouts and tunes pass at once.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "app/app_state.h"
#include "comms/port_ops.h"
#include "comms/serial_line.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/memory_link.h"
#include "terminal/emulator.h"
#include "ui/screen.h"
#include "ui/scrolling.h"
#include "ui/status.h"

namespace {

constexpr uint16_t COM1_BASE = 0x3F8;
constexpr uint32_t IDLE_STEP_MICROS = 1000000;

struct Machine {
    pc::ManualClock clock;
    std::shared_ptr<pc::MemoryFarEnd> far;

    Machine() {
        pc::resetMachine();
        comms::resetCommunications();
        clock.setAutoAdvance(IDLE_STEP_MICROS);
        pc::setClock(&clock);
        far = std::make_shared<pc::MemoryFarEnd>();
        pc::ModemLines lines;
        lines.cts = lines.dsr = lines.dcd = true;
        far->setLines(lines);
        pc::installUart(COM1_BASE, 4, pc::UartModel::U16550A, std::make_unique<pc::MemoryLink>(far));
        comms::startCommunications();
        app::appState.port = comms::openLine(0, 115200);
        app::appState.screen = ui::initScreen(ui::DEFAULT_VIDEO_MODE, 0);
        ui::createStatusLine(0, 0);
        app::appState.terminalWindow = ui::openWindow(app::appState.screen, 1, 1, 80, 24, 0);
        app::appState.terminalWindow->scrollBack = ui::createScrollBackBuffer(80, 100);
        app::appState.portIndex = 0;
        app::appState.currentSpeed = 115200;
    }

    ~Machine() {
        terminal::restartTerminalModule();
        comms::closeLine(app::appState.port);
        delete app::appState.port;
        ui::destroyWindow(app::appState.terminalWindow, true);
        app::resetAppState();
        ui::destroyStatusLine();
        ui::resetScreenModule();
        comms::resetCommunications();
        pc::resetMachine();
    }

    // Every input starts from the same terminal: cleared, reset, nothing
    // waiting on the line.
    void startAfresh() {
        terminal::restartTerminalModule();
        app::appState.doorwayMode = false;
        app::appState.screen->autoWrap = true;
        ui::resetTeletype();
        app::appState.terminalWindow->attribute = app::terminalAttribute();
        ui::clearWindow(app::appState.terminalWindow, 0);
        ui::setCursor(app::appState.terminalWindow, 1, 1);
        terminal::initialiseTerminal();
        comms::portFlushRx(app::appState.port->port);
        comms::portFlushTx(app::appState.port->port);
        far->take();
    }

    void receive(const uint8_t* data, size_t size) {
        far->send(std::string_view(reinterpret_cast<const char*>(data), size));
        for (int quiet = 0; quiet < 64;) {
            const int16_t c = comms::lineGetChar(app::appState.port);
            if (c >= 0) {
                terminal::terminalFeed(static_cast<uint8_t>(c));
                quiet = 0;
            } else if (far->unsent() == 0) {
                ++quiet;
            }
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Machine machine;
    machine.startAfresh();
    machine.receive(data, size);
    return 0;
}
