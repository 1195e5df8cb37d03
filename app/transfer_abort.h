// The abort check installed on every line the program opens: the transfer
// engine and the port's wait loops ask it whether to give up. The keyboard
// and the carrier are looked at only on every 21st call.
#pragma once
#include <cstdint>

namespace app {

// True when Esc was pressed or the carrier is gone (on a call that looks);
// other keys taken meanwhile are discarded.
bool transferAbortCheck();

// What made the check last say "abort" since forgetAbortCause.
enum class AbortCause : uint8_t { None, Escape, CarrierLost };
AbortCause abortCause();
void forgetAbortCause();

// The call count back to its start (tests).
void resetTransferAbortCheck();

}  // namespace app
