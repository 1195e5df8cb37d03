// ANSI music: reading the music string from the line, and playing it note
// by note on the speaker.
#include "terminal/music.h"

#include <cstddef>

#include "pc/speaker.h"
#include "terminal/sequences.h"
#include "ui/format.h"
#include "ui/keyboard.h"
#include "ui/status.h"

namespace terminal {

namespace {

constexpr uint8_t SHIFT_OUT = 0x0E;
constexpr uint32_t MUSIC_BYTE_TICKS = 36;  // about 2 seconds for each byte
constexpr int NOTES_PER_OCTAVE = 14;
constexpr int OCTAVES = 7;
constexpr int SILENT_MS = 10;  // each note and pause is this much shorter than its length

// Entries run A, A sharp, B, B sharp, C, C sharp, D, D sharp, E, E sharp,
// F, F sharp, G, G sharp: within one octave number C to G lie below A and B.
constexpr uint16_t FREQUENCY[OCTAVES][NOTES_PER_OCTAVE] = {
    {110, 117, 123, 127, 65, 69, 73, 78, 82, 84, 87, 92, 98, 104},
    {220, 233, 247, 254, 131, 139, 147, 156, 165, 170, 175, 185, 196, 208},
    {440, 466, 494, 509, 262, 277, 294, 311, 330, 339, 349, 370, 392, 415},
    {880, 932, 988, 1017, 523, 554, 587, 622, 659, 679, 698, 740, 784, 831},
    {1760, 1865, 1976, 2034, 1046, 1109, 1175, 1245, 1329, 1358, 1397, 1480, 1568, 1661},
    {3520, 3729, 3951, 4068, 2093, 2217, 2349, 2489, 2637, 2716, 2794, 2960, 3136, 3322},
    {7040, 7459, 7902, 8136, 4186, 4435, 4699, 4978, 5274, 5432, 5588, 5920, 6272, 6645},
};

enum class Reading { Complete, Failed, KeyPressed };

// The music string; a sequence that does not end with SO in time, or that
// grows past the limit, fails. A key pressed while the host is slow to send
// it gives up the sequence.
Reading readMusicString(ui::FixedString& music) {
    uint32_t last = ui::readTicks();
    for (;;) {
        const int16_t c = readPortByte(0);
        const uint32_t now = ui::readTicks();
        if (c < 0) {
            if (ui::keyPressed()) return Reading::KeyPressed;
            // The clock going back is midnight: the wait ends there.
            if (now < last || now - last > MUSIC_BYTE_TICKS) return Reading::Failed;
            continue;
        }
        last = now;
        if (c == SHIFT_OUT) return Reading::Complete;
        if (music.length() >= MAX_MUSIC_STRING) return Reading::Failed;
        music.append(static_cast<char>(c));
    }
}

class Player {
public:
    Player(const char* text, size_t length) : text_(text), length_(length) {}

    // False when a key stopped the music.
    bool play() {
        while (!stopped_ && position_ < length_) {
            const char c = text_[position_++];
            if (c >= 'A' && c <= 'G') note(c);
            else if (c == 'L') defaultDuration_ = duration();
            else if (c == 'O') octave();
            else if (c == 'P') waitMs(duration() - SILENT_MS);
            else if (c == 'T') tempo();
            // Anything else (M, N, Q, R, S, digits out of place, ...) is passed over.
        }
        return !stopped_;
    }

private:
    // Waits that long, unless a key is pressed: that stops the music.
    void waitMs(int ms) {
        if (ms > 0 && ui::delayMsUnlessKey(ms)) stopped_ = true;
    }

    // The byte at the position; past the end of the string, NUL.
    char current() const { return position_ < length_ ? text_[position_] : '\0'; }
    static bool digit(char c) { return c >= '0' && c <= '9'; }

    void note(char letter) {
        int index = octave_ * NOTES_PER_OCTAVE + 2 * (letter - 'A');
        if (current() == '+' || current() == '#') {
            ++index;
            ++position_;
        } else if (current() == '-') {
            // A flat in octave 0 has no entry below it: it plays the G sharp
            // of the same octave, the note just below that A.
            index = index > 0 ? index - 1 : NOTES_PER_OCTAVE - 1;
            ++position_;
        }
        pc::speaker::toneOn(FREQUENCY[index / NOTES_PER_OCTAVE][index % NOTES_PER_OCTAVE]);
        waitMs(duration() - SILENT_MS);
        pc::speaker::toneOff();
    }

    // A length number 1..99 divides the whole note; none gives the default
    // length; a dot adds half.
    int duration() {
        int d = defaultDuration_;
        if (current() >= '1' && current() <= '9') {
            int n = current() - '0';
            ++position_;
            if (digit(current())) {
                n = 10 * n + (current() - '0');
                ++position_;
            }
            d = wholeNote_ / n;
        }
        if (current() == '.') {
            ++position_;
            d += d / 2;
        }
        return d;
    }

    void octave() {
        const int value = current() - '0';
        ++position_;
        octave_ = value < 0 ? 0 : value > OCTAVES - 1 ? OCTAVES - 1 : value;
    }

    // T and the tempo in quarter notes a minute (32..255); the position
    // moves on two bytes whatever the number's length.
    void tempo() {
        int t = 0;
        for (size_t i = position_; i < length_ && digit(text_[i]) && t <= 255; ++i) t = 10 * t + (text_[i] - '0');
        t = t < 32 ? 32 : t > 255 ? 255 : t;
        wholeNote_ = 240000 / t;
        position_ += 2;
    }

    const char* text_;
    size_t length_;
    size_t position_ = 0;
    int wholeNote_ = 2000;  // ms
    int octave_ = 3;
    int defaultDuration_ = 500;  // ms
    bool stopped_ = false;
};

}  // namespace

bool playMusic(const ui::StringBase& music) {
    ui::FixedString upper(music);
    upper.upperCase();
    return Player(upper.text(), upper.length()).play();
}

void musicSequence() {
    ui::FixedString music;
    bool stopped = false;
    switch (readMusicString(music)) {
    case Reading::Complete: stopped = !playMusic(music); break;
    case Reading::Failed: deleteLines(repeatCount()); break;
    case Reading::KeyPressed: stopped = true; break;
    }
    // Esc only stops the music; any other key is the program's to read.
    if (stopped && ui::peekKey() == ui::KEY_ESC) ui::getKey();
}

}  // namespace terminal
