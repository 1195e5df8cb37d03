// A keyboard that types a script of keys whenever the program waits for
// one: the dialing tests and the directory's fuzz target drive the program
// with it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/speaker.h"
#include "pc/video.h"
#include "ui/keyboard.h"

namespace app::test {

// Types the script's keys one at a time whenever the program idles with the
// BIOS buffer empty, recording the screen before each key. Once the script
// is used up it waits a long while (delays are idle time too), then types Esc
// and counts an overrun, so that a test that runs short cannot hang.
class KeyScript : public pc::Peripheral {
public:
    explicit KeyScript(std::vector<ui::KeyCode> keys) : keys_(std::move(keys)) { pc::addPeripheral(this); }
    ~KeyScript() override { pc::removePeripheral(this); }

    bool service(bool idle) override {
        // A wait while the speaker sounds is a tone, not a wait for a key.
        if (!idle || pc::keyboard::bufferedKeys() > 0 || pc::speaker::isOn()) return false;
        if (next_ >= keys_.size() && ++idleAfterEnd_ < IDLE_BEFORE_ESC) return false;
        screens.emplace_back(reinterpret_cast<const char*>(pc::video::memory()), pc::video::BYTES);
        if (next_ < keys_.size()) {
            press(keys_[next_++]);
        } else {
            press(ui::KEY_ESC);
            ++overrun;
            idleAfterEnd_ = 0;
        }
        return true;
    }

    // A screen row (1..25) before key i, trailing blanks removed.
    std::string row(size_t i, int number) const {
        std::string s = screens.at(i).substr(static_cast<size_t>(number - 1) * 160, 160);
        std::string text;
        for (size_t c = 0; c < s.size(); c += 2) text += s[c];
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    uint8_t attribute(size_t i, int column, int rowNumber) const {
        return static_cast<uint8_t>(screens.at(i)[static_cast<size_t>((rowNumber - 1) * 160 + (column - 1) * 2 + 1)]);
    }
    // The first row before key i that holds the text, or 0.
    int rowWith(size_t i, const std::string& text) const {
        for (int r = 1; r <= 25; ++r)
            if (row(i, r).find(text) != std::string::npos) return r;
        return 0;
    }

    std::vector<std::string> screens;  // video memory before each key
    int overrun = 0;

private:
    static constexpr int IDLE_BEFORE_ESC = 20000;

    static void press(ui::KeyCode key) {
        if (key == ui::KEY_TAB) pc::keyboard::pushKey(9, 0x0F);
        else if (key < 256) pc::keyboard::pushKey(static_cast<uint8_t>(key), 0);
        else pc::keyboard::pushKey(0, static_cast<uint8_t>(key - 256));
    }

    std::vector<ui::KeyCode> keys_;
    size_t next_ = 0;
    int idleAfterEnd_ = 0;
};

// The keys of a text.
inline std::vector<ui::KeyCode> typed(const std::string& text) {
    std::vector<ui::KeyCode> keys;
    for (char c : text) keys.push_back(static_cast<uint8_t>(c));
    return keys;
}

}  // namespace app::test
