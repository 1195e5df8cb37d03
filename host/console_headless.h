// Running without a console, for tests: keys come from a script, and the
// screen is read back from video memory as text.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "host/keys.h"
#include "pc/machine.h"

namespace host {

// A keyboard that types a script: each key goes into the BIOS buffer when
// the program is waiting for input and the buffer is empty, as a person
// typing at the program's pace would. Install it with pc::addPeripheral().
class ScriptedKeyboard : public pc::Peripheral {
public:
    // A PC key as the BIOS gives it.
    void press(uint8_t ascii, uint8_t scan);
    // What a terminal of type `term` sends (UTF-8 text and escape sequences),
    // decoded as the console decodes it; a trailing Esc is the Esc key.
    void type(std::string_view terminalInput, const char* term = "xterm");
    bool empty() const { return keys_.empty(); }

    bool service(bool idle) override;

private:
    std::deque<PcKey> keys_;
};

// A screen row's glyphs as UTF-8, trailing blanks removed.
std::string screenRow(int row);
// All 25 rows, each ended by a newline.
std::string screenText();

}  // namespace host
