// ANSI music: tunes played on the speaker with their frequencies and sound
// lengths, and strings that fail turning into delete lines.
#include <string>
#include <vector>

#include "pc/keyboard.h"
#include "terminal/tests/terminal_fixture.h"

namespace terminal::test {
namespace {

using MusicTest = TerminalTest;

struct Note {
    uint32_t hertz;
    uint32_t ms;  // of sound
    bool operator==(const Note&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Note& note) { return out << note.hertz << "Hz/" << note.ms << "ms"; }

class TuneTest : public MusicTest {
protected:
    std::vector<Note> played() const {
        std::vector<Note> notes;
        for (const ToneLog::Tone& tone : toneLog.tones)
            notes.push_back({tone.hertz, static_cast<uint32_t>(tone.lengthMicros / 1000)});
        return notes;
    }
};

TEST_F(TuneTest, TunesPlayWithTheirFrequenciesAndLengths) {
    struct Case {
        const char* music;  // between ESC [ N and SO
        std::vector<Note> notes;
    } cases[] = {
        {"T120 L4 O2 C D E F", {{262, 490}, {294, 490}, {330, 490}, {349, 490}}},
        {"O3 C8.", {{523, 365}}},
        {"L16 C", {{523, 115}}},
        {"A#A+B-", {{932, 490}, {932, 490}, {932, 490}}},
        {"O9A O0A- O3A-", {{7040, 490}, {104, 490}, {415, 490}}},
        {"o1 c2 l8 d e32", {{131, 990}, {147, 240}, {165, 52}}},
        {"MFMS", {{698, 490}}},  // M and S are passed over, F is a note
        {"T255 C1", {{523, 931}}},
        {"T10 C4", {{523, 1865}}},  // tempo held to 32
        {"T1200C", {{523, 490}}},   // tempo held to 255, then "00C" from two bytes on
        {"L0C", {{523, 490}}},      // length 0 is no number
        {"C99 C1.", {{523, 10}, {523, 2990}}},
        {"O3 E# F- B# C-", {{679, 490}, {679, 490}, {1017, 490}, {1017, 490}}},
    };
    for (const Case& c : cases) {
        toneLog.tones.clear();
        receive(std::string("\033[N") + c.music + "\x0e");
        EXPECT_EQ(played(), c.notes) << c.music;
    }
}

TEST_F(TuneTest, PausesAndNotesFollowEachOtherWithoutGaps) {
    receive("\033[NL8 C P4 D\x0e");
    ASSERT_EQ(toneLog.tones.size(), 2u);
    const ToneLog::Tone& c = toneLog.tones[0];
    const ToneLog::Tone& d = toneLog.tones[1];
    EXPECT_EQ(c.lengthMicros, 240000u);
    EXPECT_EQ(d.startMicros - (c.startMicros + c.lengthMicros), 490000u);
}

TEST_F(TuneTest, MusicStartsWithNOrABareMOutsideVt100Mode) {
    receive("\033[MC\x0e");
    EXPECT_EQ(played(), (std::vector<Note>{{523, 490}}));
    toneLog.tones.clear();
    receive("\033=");
    fillRows();
    receive("\033[3;1H\033[MC\x0e");  // VT100 mode: a line is deleted, "C" and SO are shown
    EXPECT_TRUE(played().empty());
    EXPECT_EQ(trimmed(3), "Cow 4");  // SO shifts out in VT100 mode
    receive("\033[NE\x0e");
    EXPECT_EQ(played(), (std::vector<Note>{{659, 490}}));
}

TEST_F(TuneTest, StringsThatFailDeleteLines) {
    struct Case {
        std::string sent;  // at row 4 of "row 1" .. "row 24"
        bool plays;
        std::string row4;
    } cases[] = {
        {"\033[N" + std::string(115, ' ') + "C\x0e", true, "row 4"},  // 116 bytes play
        {"\033[N" + std::string(117, 'C') + "\x0e", false, "\x0eow 5"},  // the 117th fails; SO is then text
        {"\033[NCDE", false, "row 5"},                                  // no SO in time
        {"\033[3NCDE", false, "row 7"},                                 // n lines
    };
    for (const Case& c : cases) {
        receive("\033c");
        fillRows();
        toneLog.tones.clear();
        receive("\033[4;1H" + c.sent);
        EXPECT_EQ(!toneLog.tones.empty(), c.plays) << c.sent.size();
        EXPECT_EQ(trimmed(4), c.row4) << c.sent.size();
        EXPECT_EQ(trimmed(3), "row 3");
    }
}

TEST_F(TuneTest, AKeyWhileTheHostIsSlowToSendTheStringGivesItUp) {
    struct Case {
        uint8_t ascii, scan;
        int keysLeft;  // Esc only stops the music; other keys are the program's
    } cases[] = {{'a', 0x1E, 1}, {0x1B, 0x01, 0}};
    for (const Case& c : cases) {
        receive("\033c");
        fillRows();
        toneLog.tones.clear();
        pc::keyboard::pushKey(c.ascii, c.scan);
        receive("\033[4;1H\033[NCDE");  // no SO yet
        EXPECT_TRUE(toneLog.tones.empty());
        EXPECT_EQ(trimmed(4), "row 4") << "no lines are deleted";
        EXPECT_EQ(pc::keyboard::bufferedKeys(), c.keysLeft) << c.ascii;
        pc::keyboard::resetKeyboard();
    }
}

}  // namespace
}  // namespace terminal::test
