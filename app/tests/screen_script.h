// A keyboard script that waits for the screen: each step's key is typed
// only once the program idles with the step's text on the display (any
// screen for a step without text), and a picture of the display is taken
// first. Boxes that beep before they show are answered only once they show.
// A step whose text never comes, or a program that still waits for keys
// after the last step, gets Esc after a long while and is counted, so that
// a test that goes wrong cannot hang.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/video.h"
#include "ui/keyboard.h"

namespace app::test {

class ScreenScript : public pc::Peripheral {
public:
    struct Step {
        std::string waitFor;  // empty: any screen
        ui::KeyCode key;
    };

    explicit ScreenScript(std::vector<Step> steps) : steps_(std::move(steps)) { pc::addPeripheral(this); }
    ~ScreenScript() override { pc::removePeripheral(this); }
    ScreenScript(const ScreenScript&) = delete;
    ScreenScript& operator=(const ScreenScript&) = delete;

    bool service(bool idle) override {
        if (!idle || pc::keyboard::bufferedKeys() > 0) return false;
        const bool stepReady = next_ < steps_.size() && (steps_[next_].waitFor.empty() || shows(steps_[next_].waitFor));
        if (!stepReady && ++idleCount_ < IDLE_BEFORE_ESC) return false;
        idleCount_ = 0;
        screens.emplace_back(reinterpret_cast<const char*>(pc::video::memory()), pc::video::BYTES);
        if (stepReady) {
            press(steps_[next_++].key);
        } else {
            press(ui::KEY_ESC);
            ++missed;
        }
        return true;
    }

    // A row (1..25) of the picture taken before key i, trailing blanks removed.
    std::string row(size_t i, int number) const {
        std::string text;
        for (int column = 0; column < 80; ++column)
            text += screens.at(i)[static_cast<size_t>(((number - 1) * 80 + column) * 2)];
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    // True when a row of the picture before key i holds the text.
    bool pictureHas(size_t i, const std::string& text) const {
        for (int r = 1; r <= 25; ++r)
            if (row(i, r).find(text) != std::string::npos) return true;
        return false;
    }

    std::vector<std::string> screens;  // the display before each key
    int missed = 0;                    // Esc typed for want of the expected screen or of steps

private:
    static constexpr int IDLE_BEFORE_ESC = 20000;

    static bool shows(const std::string& text) {
        std::string characters;
        for (size_t i = 0; i < pc::video::BYTES; i += 2) characters += static_cast<char>(pc::video::memory()[i]);
        return characters.find(text) != std::string::npos;
    }
    static void press(ui::KeyCode key) {
        if (key < 256) pc::keyboard::pushKey(static_cast<uint8_t>(key), 0);
        else if (key == ui::KEY_ESC) pc::keyboard::pushKey(27, 0x01);
        else if (key == ui::KEY_ENTER) pc::keyboard::pushKey(13, 0x1C);
        else pc::keyboard::pushKey(0, static_cast<uint8_t>(key - 256));
    }

    std::vector<Step> steps_;
    size_t next_ = 0;
    int idleCount_ = 0;
};

}  // namespace app::test
