// Fuzz target: arbitrary bytes from the host, received on COM1 and handed to
// the terminal emulator as the terminal loop does, so that the bytes the
// emulator reads straight from the line (designators, VT52 addresses, music)
// come from the same input. The machine is headless: an in-memory cable, a
// silent speaker and a manual clock that jumps a second whenever the program
// waits, so timeouts and tunes pass at once.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "terminal/tests/terminal_rig.h"

namespace {

constexpr uint32_t IDLE_STEP_MICROS = 1000000;
constexpr uint32_t LINE_SPEED = 115200;
constexpr int QUIET_POLLS = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static terminal::test::TerminalRig rig(IDLE_STEP_MICROS, LINE_SPEED);
    // Every input starts from the same terminal: cleared, reset, nothing
    // waiting on the line.
    rig.startAfresh();
    rig.receive(std::string_view(reinterpret_cast<const char*>(data), size), QUIET_POLLS);
    return 0;
}
