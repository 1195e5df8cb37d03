// The ZModem watch.
#include "app/zmodem_watch.h"

#include "app/operations.h"

namespace app {

bool (*zmodemTransferHook)(ZmodemDirection direction) = nullptr;

namespace {

constexpr uint16_t CAN = 0x18;
constexpr uint16_t START_PATTERN[] = {'*', '*', CAN, 'B', '0'};
constexpr uint16_t PATTERN_LENGTH = sizeof START_PATTERN / sizeof START_PATTERN[0];
// How long the host's starts wait after the user stopped one, when the user
// presses no key meanwhile (five seconds).
constexpr uint32_t PAUSE_TICKS = 91;

bool paused = false;
uint32_t pausedAt = 0;

bool startsHeldBack() {
    if (paused && readTicks() - pausedAt >= PAUSE_TICKS) paused = false;
    return paused;
}

void startTransfer(ZmodemDirection direction) {
    if (zmodemTransferHook == nullptr || startsHeldBack()) return;
    if (zmodemTransferHook(direction)) {
        paused = true;
        pausedAt = readTicks();
    }
}

}  // namespace

void zmodemWatch(uint16_t& index, uint8_t c) {
    if (index == PATTERN_LENGTH) {
        if (c == '0') startTransfer(ZmodemDirection::Download);
        else if (c == '1') startTransfer(ZmodemDirection::Upload);
        index = 0;
    } else if (c == START_PATTERN[index]) {
        ++index;
    } else {
        index = 0;
    }
}

void userPressedAKey() { paused = false; }

void resetZmodemWatch() { paused = false; }

}  // namespace app
