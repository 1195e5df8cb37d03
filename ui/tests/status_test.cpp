/*
 * Tests the status line on row 25 and the message boxes drawn over it, using the headless machine.
 * Hint texts are laid out across the row with some of their characters highlighted, saved and
 * restored around dialogs, and a refresh request waits until the last hold ends. StatusTest starts
 * a Screen and creates the status line before each test. MessageBoxTest adds a helper that opens a
 * text box, reads its frame and rows back from video memory, then closes and destroys it. Timing
 * checks read the manual clock, and tone checks swap in a ToneSink that records each frequency
 * started.
 */
#include <cstring>
#include <string>
#include <vector>

#include "pc/speaker.h"
#include "ui/status.h"
#include "ui_test_support.h"

namespace ui {
namespace {

// ToolkitTest's SetUp runs first, so the screen module and status line are reset before this
// fixture makes them again.
class StatusTest : public test::ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        screen = startScreen();
        createStatusLine(0, 0);
    }
    // Columns of row 25 in the highlight attribute, as a string of '^'.
    std::string highlighted() {
        std::string marks;
        for (int c = 1; c <= 80; ++c) marks += attrAt(c, 25) == 0x70 ? '^' : ' ';
        // Trailing spaces are cut, so expectations list columns only up to the last highlighted
        // one. With nothing highlighted, find_last_not_of gives npos, npos + 1 wraps to 0, and the
        // result is empty.
        return marks.substr(0, marks.find_last_not_of(' ') + 1);
    }

    Screen* screen = nullptr;
};

TEST_F(StatusTest, OneHintIsCentredWithItsKeyHighlighted) {
    // ESC-Exit has 8 characters, so centring in 80 columns leaves (80 - 8) / 2 = 36 columns to its
    // left and it occupies columns 37 to 44. Here 7 highlights its first three characters, while
    // other columns such as 40 keep 0x30.
    KeyHint esc("ESC-Exit", 7);
    HintLine line{&esc};
    showHintLine(&line);
    EXPECT_EQ(text(25, 37, 44), "ESC-Exit");
    EXPECT_EQ(highlighted(), std::string(36, ' ') + "^^^");
    EXPECT_EQ(attrAt(40, 25), 0x30);
}

TEST_F(StatusTest, HintLinesSpreadOverTheRow) {
    // starts are the expected first columns. In each case the first hint starts at column 1, the
    // last ends at column 80, and the spare columns go between them. For example, the third case
    // has 7 + 16 + 18 = 41 characters, leaving 39 columns split into gaps of 20 then 19, so the
    // starts are 1, 28 and 63.
    struct Case {
        std::vector<std::string> texts;
        std::vector<int> starts;
    } cases[] = {
        {{std::string(16, 'a'), std::string(18, 'b')}, {1, 63}},
        {{std::string(7, 'a'), std::string(16, 'b'), std::string(10, 'c'), std::string(17, 'd'), std::string(18, 'e')},
         {1, 11, 30, 43, 63}},
        {{"F1-Help", "F2-Save and exit", "ESC-Exit (no save)"}, {1, 28, 63}},
    };
    for (const Case& c : cases) {
        std::vector<KeyHint> hints;
        std::vector<const KeyHint*> pointers;
        // Reserving first keeps emplace_back from reallocating, so the addresses pushed into
        // pointers stay valid.
        hints.reserve(c.texts.size());
        for (const std::string& t : c.texts) pointers.push_back(&hints.emplace_back(t.c_str(), 0));
        HintLine line(pointers.data(), static_cast<int>(pointers.size()));
        showHintLine(&line);
        for (size_t i = 0; i < c.texts.size(); ++i) {
            int start = c.starts[i];
            EXPECT_EQ(text(25, start, start + static_cast<int>(c.texts[i].size()) - 1), c.texts[i]) << i;
        }
        // Each case is read from a cleared row, so text left by a longer previous case cannot pass
        // a check.
        clearStatusLine();
    }
}

TEST_F(StatusTest, StandardHintsAndMasks) {
    createStandardHints();
    const StandardHints* standard = standardHints();
    ASSERT_NE(standard, nullptr);
    showHintLine(&standard->choiceFieldLine);
    EXPECT_EQ(standard->choiceFieldLine.count, 5);
    EXPECT_EQ(text(25, 1, 7), "F1-Help");
    // substr(62) starts at column 63, so the last hint ends at column 80.
    EXPECT_EQ(trimmed(25).substr(62), "ESC-Exit (no save)");
    // find is zero-based, so adding 1 gives the column. The expected attributes alternate over the
    // first four characters of "+---Change", with 0x70 on the first and third.
    int change = static_cast<int>(trimmed(25).find("+---Change")) + 1;
    EXPECT_EQ(attrAt(change, 25), 0x70);
    EXPECT_EQ(attrAt(change + 1, 25), 0x30);
    EXPECT_EQ(attrAt(change + 2, 25), 0x70);
    EXPECT_EQ(attrAt(change + 3, 25), 0x30);
    destroyStandardHints();
    EXPECT_EQ(standardHints(), nullptr);
}

TEST_F(StatusTest, HeapHintsCopyTheirTexts) {
    KeyHint* f2 = newKeyHint("F2-Save", 3);
    KeyHint* esc = newKeyHint("ESC-Exit", 7);
    // The hints are deleted right after the line is built, so the text checks below show that
    // newHintLine keeps its own copies of the texts.
    HintLine* line = newHintLine({f2, esc});
    delete f2;
    delete esc;
    ASSERT_EQ(line->count, 2);
    EXPECT_STREQ(line->hintText(1), "ESC-Exit");
    showHintLine(line);
    EXPECT_EQ(text(25, 1, 7), "F2-Save");
    // With two hints they sit at both ends: F2-Save at columns 1 to 7, and ESC-Exit, 8 long, at 73
    // to 80. F2-Save's 3 highlights its first two characters.
    EXPECT_EQ(text(25, 73, 80), "ESC-Exit");
    EXPECT_EQ(highlighted(), "^^" + std::string(70, ' ') + "^^^");
    // Deleting a line while it is shown makes the status line forget it, so a save afterwards
    // records nullptr.
    delete line;
    EXPECT_EQ(saveStatusLine().line, nullptr);
}

// A refresh asked for while dialogs hold the line waits for the last of
// them to restore it, and then runs in place of that restore.
int refreshes = 0;
void countRefresh() { ++refreshes; }

TEST_F(StatusTest, ARefreshWhileHeldRunsWhenTheLastHoldEnds) {
    KeyHint esc("ESC-Exit", 7), dialog("Dialog", 0), inner("Inner", 0);
    HintLine program{&esc}, dialogLine{&dialog}, innerLine{&inner};
    showHintLine(&program);
    EXPECT_FALSE(statusLineHeld());
    refreshes = 0;
    // Each save stands for a dialog taking the row; after these two saves the line counts as held.
    const SavedStatusLine outerSave = saveStatusLine();
    showHintLine(&dialogLine);
    const SavedStatusLine innerSave = saveStatusLine();
    showHintLine(&innerLine);
    EXPECT_TRUE(statusLineHeld());
    refreshWhenReleased(countRefresh);
    restoreStatusLine(innerSave);
    EXPECT_EQ(refreshes, 0);
    // The inner restore puts back the dialog's line, centred at columns 38 to 43 because "Dialog"
    // has 6 characters, and leaves the refresh pending.
    EXPECT_EQ(text(25, 38, 43), "Dialog");
    restoreStatusLine(outerSave);
    EXPECT_EQ(refreshes, 1);
    EXPECT_FALSE(statusLineHeld());
    // countRefresh draws nothing, so the program's line is shown again by hand before the second
    // part.
    showHintLine(&program);
    // Nothing asked for: the restore puts the saved line back.
    const SavedStatusLine again = saveStatusLine();
    showHintLine(&dialogLine);
    restoreStatusLine(again);
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(text(25, 37, 44), "ESC-Exit");
}

TEST_F(StatusTest, SaveAndRestore) {
    KeyHint esc("ESC-Exit", 7);
    HintLine line{&esc};
    // A save taken before anything is shown restores a blank row.
    SavedStatusLine cleared = saveStatusLine();
    showHintLine(&line);
    SavedStatusLine shown = saveStatusLine();
    restoreStatusLine(cleared);
    EXPECT_EQ(trimmed(25), "");
    restoreStatusLine(shown);
    EXPECT_EQ(text(25, 37, 44), "ESC-Exit");
    {
        HintLine temporary{&esc};
        showHintLine(&temporary);
    }  // destroyed while shown: forgotten, the row keeps its text
    EXPECT_EQ(saveStatusLine().line, nullptr);
    EXPECT_EQ(text(25, 37, 44), "ESC-Exit");
    destroyStatusLine();
    EXPECT_FALSE(statusLineExists());
}

// In every case the parts sum to total and differ by at most one. 10 over 4 alternates 3, 2, 3, 2,
// and 2 over 5 puts its two units at the second and fourth positions with zeros elsewhere.
TEST(SpreadEvenlyTest, Parts) {
    struct Case {
        int total, n;
        std::vector<int16_t> parts;
    } cases[] = {
        {10, 4, {3, 2, 3, 2}}, {12, 4, {3, 3, 3, 3}}, {7, 3, {2, 3, 2}}, {5, 1, {5}}, {2, 5, {0, 1, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        std::vector<int16_t> parts(c.n);
        spreadEvenly(c.total, c.n, parts.data());
        EXPECT_EQ(parts, c.parts) << c.total << "/" << c.n;
    }
}

class MessageBoxTest : public StatusTest {
protected:
    // Shows the message; returns the box's frame as drawn (outer rectangle)
    // and the client rows' text, read while the key is pending.
    struct Drawn {
        Rect outer;
        std::vector<std::string> rows;
        uint8_t attribute;
    };
    Drawn draw(const char* message) {
        FramedWindow* box = openTextBox(message, 25, POS_CENTRE, POS_CENTRE, 0, screen);
        // Frame and attribute are copied out here because box is not read after the close and
        // destroy below.
        Drawn drawn{box->outer, {}, static_cast<uint8_t>(box->attribute)};
        for (int row = box->y; row < box->y + box->height; ++row) {
            std::string r = text(row, box->x, box->x + box->width - 1);
            size_t first = r.find_first_not_of(' ');
            drawn.rows.push_back(first == std::string::npos ? "" : r.substr(first, r.find_last_not_of(' ') - first + 1));
        }
        closeFramedWindow(box);
        destroyWindow(box, true);
        return drawn;
    }
};

TEST_F(MessageBoxTest, BoxSizes) {
    struct Case {
        const char* message;
        int width, height;
    } cases[] = {
        {"Hello", 25, 5},
        {"  Hello", 29, 5},
        {"first part|second part", 25, 6},
        {"a one-line message that is longer than the minimum", 50, 5},
    };
    for (const Case& c : cases) {
        // In each case the client height is the number of text lines plus 4: one line gives 5, two
        // lines split at the bar give 6. The 50-character message sets the width to 50, while
        // shorter ones get 25.
        Drawn d = draw(c.message);
        EXPECT_EQ(d.outer.width - 2, c.width) << c.message;
        EXPECT_EQ(d.outer.height - 2, c.height) << c.message;
        EXPECT_EQ(d.attribute, 0x3F);
    }
    Drawn two = draw("first part|second part");
    EXPECT_EQ(two.rows[1], "first part");
    EXPECT_EQ(two.rows[2], "second part");
}

TEST_F(MessageBoxTest, LongMessagesAreWordWrapped) {
    std::string words;
    while (words.size() < 120) words += "word" + std::to_string(words.size() % 7) + " ";
    words.resize(120);
    Drawn d = draw(words.c_str());
    size_t lines = 0;
    for (const std::string& row : d.rows) {
        EXPECT_LE(row.size(), 50u);
        if (!row.empty()) ++lines;
    }
    EXPECT_EQ(lines, 3u);
    // Three text lines give a client height of 3 + 4 = 7.
    EXPECT_EQ(d.outer.height - 2, 7);

    Drawn barred = draw("|one two three|four five six seven");  // wrapped at the bar's position
    // "one two three" is 13 characters, so the next row fits "four five six" (13) and "seven"
    // moves down.
    EXPECT_EQ(barred.rows[1], "one two three");
    EXPECT_EQ(barred.rows[2], "four five six");
    EXPECT_EQ(barred.rows[3], "seven");
    // With no second bar the width caps at 50, so the 60 x's split into 50 and 10.
    Drawn unbroken = draw(("|" + std::string(60, 'x')).c_str());  // a word too long is cut
    EXPECT_EQ(unbroken.rows[1], std::string(50, 'x'));
    EXPECT_EQ(unbroken.rows[2], std::string(10, 'x'));
}

TEST_F(MessageBoxTest, MessageBoxWaitsForAKeyAndPutsEverythingBack) {
    KeyHint esc("ESC-Exit", 7);
    HintLine line{&esc};
    showHintLine(&line);
    fillScreen('.', 0x07);
    // Shown again after the fill, so row 25 holds the hint in the snapshot taken below.
    showHintLine(&line);
    setCursor(screen, 5, 6);
    setCursorVisible(screen, true, true);
    // 80 × 25 cells, each a character byte and an attribute byte, make 4000.
    uint8_t before[4000];
    std::memcpy(before, pc::video::memory(), sizeof before);
    // The key is queued before messageBox, so its wait finds one at once. The empty buffer
    // afterwards shows the box consumed exactly that key.
    pushKey(0x1E61);
    messageBox("Saved", POS_CENTRE, POS_CENTRE, 0, screen);
    EXPECT_EQ(std::memcmp(before, pc::video::memory(), sizeof before), 0);
    EXPECT_EQ(pc::keyboard::bufferedKeys(), 0);
    EXPECT_EQ(cursor(), "5,6");
    EXPECT_TRUE(cursorVisible(screen));
    EXPECT_EQ(saveStatusLine().line, &line);
}

TEST_F(MessageBoxTest, ErrorBoxBeepsThreeTimesFirst) {
    struct ToneLog : pc::ToneSink {
        std::vector<uint32_t> tones;
        void toneOn(uint32_t hertz) override { tones.push_back(hertz); }
        void toneOff() override {}
    } log;
    pc::setToneSink(&log);
    pushKey(test::BIOS_ESC);
    uint64_t start = clock_.microsSinceMidnight();
    errorBox("Cannot find file X", POS_CENTRE, POS_CENTRE, 0, screen);
    EXPECT_EQ(log.tones, (std::vector<uint32_t>{784, 1175, 784, 1175, 784, 1175}));
    // 210000 µs is three beeps of 70000 µs, the length BeepLastsTwoTonesOf35Milliseconds measures
    // for one beep.
    EXPECT_EQ(clock_.microsSinceMidnight() - start, 210000u);
    EXPECT_FALSE(pc::speaker::isOn());
    // log is local, so the sink is reset before it goes out of scope.
    pc::setToneSink(nullptr);
}

TEST_F(StatusTest, BeepLastsTwoTonesOf35Milliseconds) {
    uint64_t start = clock_.microsSinceMidnight();
    // beep(1) takes 2 × 35 ms = 70000 µs on the manual clock. Delays of zero or below leave the
    // clock where it was.
    beep(1);
    EXPECT_EQ(clock_.microsSinceMidnight() - start, 70000u);
    start = clock_.microsSinceMidnight();
    delayMs(0);
    delayMs(-5);
    EXPECT_EQ(clock_.microsSinceMidnight(), start);
}

}  // namespace
}  // namespace ui
