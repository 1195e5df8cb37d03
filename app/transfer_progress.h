// The progress window of a ZModem transfer and the hook through which the
// engine has it redrawn: file name, size, bytes transferred with the
// percentage, time left, throughput and corrections.
#pragma once
#include <cstdint>
#include <string>

#include "transfer/transfer_record.h"

namespace app {

// The progress window's colours.
constexpr uint16_t TRANSFER_ATTRIBUTE = 0x70;

// The changing values of the window, worked out from the figures the engine
// keeps. Rows whose `...Shown` flag is false are left as they are.
struct ProgressTexts {
    bool sizeShown = false;      // row 2
    std::string size;
    std::string transferred;     // row 3, with " (n%)" once the time left is known
    bool timeShown = false;      // row 4
    std::string timeLeft;
    bool throughputShown = false;  // row 5
    std::string throughput;
};
ProgressTexts progressTexts(uint32_t fileSize, uint32_t transferred, uint32_t elapsedTicks);

// Opens the window at the right edge of the screen with the labels of a
// send (upload) or a receive.
void openProgressWindow(bool upload);
void closeProgressWindow();

// The engine's status hook: redraws the values while the window is open.
void progressHook(transfer::transferHandle handle, bool first, bool last);

}  // namespace app
