// The ZModem watch: received bytes are matched against the start of a
// ZModem hex header ('*', '*', CAN, 'B', '0'); the byte after it says
// whether the host is sending ('0') or ready to receive ('1').
#pragma once
#include <cstdint>

namespace app {

enum class ZmodemDirection { Download = 0, Upload = 1 };

// Runs the transfer the host has started; null while none is installed.
extern void (*zmodemTransferHook)(ZmodemDirection direction);

// Sees one received byte; `index` is the watch's place in the pattern.
void zmodemWatch(uint16_t& index, uint8_t c);

}  // namespace app
