// Text capture: while it is on, everything the terminal displays is
// appended to CAPTURE.TXT in the current directory (the terminal's output
// step writes it). Switching it on and off writes a stamp line with the date
// and time.
#pragma once

namespace app {

constexpr char CAPTURE_FILE_NAME[] = "CAPTURE.TXT";

// Alt-T: capture on when it is off, off when it is on. A capture file that
// cannot be opened is reported and capture stays off.
void toggleCapture();
// Capture off, if it is on (program exit).
void captureOff();

// toggleCapture as a command-key command.
int toggleCaptureCommand();

}  // namespace app
