/*
 * A three-state machine: Idle waits for 'A', SawA waits for 'T' or '/', and InLine collects
 * characters until the S3 character. Only a completed line replaces the one line() returns.
 */
#include "host/modem_line_editor.h"

namespace host {

CommandLineEditor::Event CommandLineEditor::feed(uint8_t byte, const ModemSettings& settings,
                                                 std::string& echo) {
    // The top bit is cleared, so a terminal sending 8-bit characters still matches 'A', 'T' and
    // S3.
    byte &= 0x7F;
    char c = static_cast<char>(byte);
    bool isBackspace = byte == settings.s[S_BACKSPACE] && state_ == State::InLine;
    if (settings.echo) {
        if (isBackspace) {
            // Backspace, space, backspace erases the character on screen, and only when there is
            // one to delete.
            if (!buffer_.empty()) echo += {c, ' ', c};
        } else {
            echo += c;
        }
    }
    switch (state_) {
    case State::Idle:
        if (c == 'A' || c == 'a') state_ = State::SawA;
        return Event::None;
    case State::SawA:
        if (c == 'T' || c == 't') {
            state_ = State::InLine;
            buffer_.clear();
            overflow_ = false;
        } else if (c == '/') {
            state_ = State::Idle;
            return Event::Line;
        } else if (c != 'A' && c != 'a') {
            state_ = State::Idle;
        }
        return Event::None;
    case State::InLine:
        if (byte == settings.s[S_CARRIAGE_RETURN]) {
            state_ = State::Idle;
            // An overlong line is dropped whole, so "A/" then repeats the line before it.
            if (overflow_) return Event::TooLong;
            last_ = buffer_;
            return Event::Line;
        }
        if (isBackspace) {
            if (!buffer_.empty()) buffer_.pop_back();
        } else if (byte >= ' ' && byte != 0x7F) {
            if (buffer_.size() < MAX_LINE) {
                buffer_ += c;
            } else {
                overflow_ = true;
            }
        }
        return Event::None;
    }
    return Event::None;
}

}  // namespace host
