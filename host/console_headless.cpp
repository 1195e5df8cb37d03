/*
 * Supports tests that run without a terminal. ScriptedKeyboard queues PC keys given directly or
 * decoded from terminal input, and on each idle service call it hands one key to the BIOS buffer,
 * but only while that buffer is empty. screenRow and screenText read the text screen back from
 * video memory, where each cell takes two bytes with the character first, and convert each
 * character to UTF-8.
 */
#include "host/console_headless.h"

#include "host/render_cp437.h"
#include "pc/keyboard.h"
#include "pc/video.h"

namespace host {

void ScriptedKeyboard::press(uint8_t ascii, uint8_t scan) { keys_.push_back({ascii, scan}); }

void ScriptedKeyboard::type(std::string_view terminalInput, const char* term) {
    KeyDecoder decoder(term, true);
    for (;;) {
        // feed returns how many bytes it accepted, so the loop feeds the rest in turns as the
        // decoder frees room.
        terminalInput.remove_prefix(decoder.feed(terminalInput.data(), terminalInput.size()));
        bool last = terminalInput.empty();
        PcKey key;
        while (decoder.next(key, last) == KeyDecoder::Result::Key) keys_.push_back(key);
        if (last) return;
    }
}

bool ScriptedKeyboard::service(bool idle) {
    if (!idle || keys_.empty() || pc::keyboard::bufferedKeys() > 0) return false;
    pc::keyboard::pushKey(keys_.front().ascii, keys_.front().scan);
    keys_.pop_front();
    return true;
}

std::string screenRow(int row) {
    const uint8_t* cells = pc::video::memory() + row * pc::video::COLUMNS * 2;
    int end = pc::video::COLUMNS;
    while (end > 0 && (cells[2 * (end - 1)] == ' ' || cells[2 * (end - 1)] == 0)) --end;
    std::string text;
    for (int c = 0; c < end; ++c) text += cp437ToUtf8(cells[2 * c]);
    return text;
}

std::string screenText() {
    std::string text;
    for (int r = 0; r < pc::video::ROWS; ++r) text += screenRow(r) + "\n";
    return text;
}

}  // namespace host
