// The ZModem watch: received bytes are matched against the start of a
// ZModem hex header ('*', '*', CAN, 'B', '0'); the byte after it says
// whether the host is sending ('0') or ready to receive ('1').
//
// After the user stopped a transfer the host started, the host's next start
// waits until the user has had the keyboard: until the next key the user
// presses, or a few seconds, so that a host that keeps starting transfers
// cannot keep the user from hanging up or leaving.
#pragma once
#include <cstdint>

namespace app {

enum class ZmodemDirection { Download = 0, Upload = 1 };

// Runs the transfer the host has started; true when the user stopped it.
// Null while none is installed.
extern bool (*zmodemTransferHook)(ZmodemDirection direction);

// Sees one received byte; `index` is the watch's place in the pattern.
void zmodemWatch(uint16_t& index, uint8_t c);

// The user pressed a key: the host may start a transfer again.
void userPressedAKey();

// Forgets a pause (tests, and a new start of the program).
void resetZmodemWatch();

}  // namespace app
