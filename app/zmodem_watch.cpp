// The ZModem watch.
#include "app/zmodem_watch.h"

namespace app {

void (*zmodemTransferHook)(ZmodemDirection direction) = nullptr;

namespace {

constexpr uint16_t CAN = 0x18;
constexpr uint16_t START_PATTERN[] = {'*', '*', CAN, 'B', '0'};
constexpr uint16_t PATTERN_LENGTH = sizeof START_PATTERN / sizeof START_PATTERN[0];

void startTransfer(ZmodemDirection direction) {
    if (zmodemTransferHook != nullptr) zmodemTransferHook(direction);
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

}  // namespace app
