// The dialing-directory screen, the entry form and the dialing prefix and
// suffix screen, driven by scripted keys.
#include "app/commands.h"
#include "app/dialing_directory.h"
#include "app/directory.h"
#include "app/entry_form.h"
#include "app/prefix_suffix.h"
#include "dial_test_support.h"

namespace app::test {
namespace {

using ui::KEY_DOWN;
using ui::KEY_ENTER;
using ui::KEY_ESC;
using ui::KEY_F2;
using ui::KEY_TAB;

// The directory's last row, below every entry; selecting it adds an entry.
const std::string ADD_LINE = "(add new modem service to Dialing Directory)";
// Attribute of directory rows that are not highlighted.
constexpr uint8_t MENU_COLOURS = 0x70;
constexpr uint8_t SELECTION_BAR = 0x07;

class DirectoryTest : public DialTest {
protected:
    void SetUp() override {
        DialTest::SetUp();
        // alpha and beta are default member initializers, so they are set before SetUp runs and
        // can be written to the settings file here.
        start(2400, "ATDT", "", {alpha, beta});
    }
    // Runs the directory over the keys.
    std::unique_ptr<KeyScript> runDirectory(std::vector<ui::KeyCode> keys) {
        // The script exists before dialingDirectory runs so the directory reads its keys from it.
        // Any overrun fails the test.
        auto script = std::make_unique<KeyScript>(std::move(keys));
        dialingDirectory();
        EXPECT_EQ(script->overrun, 0);
        return script;
    }
    // The attribute of the first letter of the row's text (before key i).
    static uint8_t attributeOf(const KeyScript& script, size_t i, const std::string& text) {
        // rowWith gives 0 when the text is not on screen, and the column handed on is 1-based.
        const int r = script.rowWith(i, text);
        if (r == 0) return 0;
        return script.attribute(i, static_cast<int>(script.row(i, r).find(text)) + 1, r);
    }

    const std::string alpha = entry("Alpha BBS", "555-0101");
    // Beta has a speed of its own, 9600; Alpha has none and uses the current speed.
    const std::string beta = entry("Beta Board", "555-0202", "9600");
    // The exact file that start writes: speed, port 1, prefix, an empty suffix, then each entry,
    // every line ending in CR LF.
    const std::string savedFile = "2400\r\n1\r\nATDT\r\n\r\n" + alpha + "\r\n" + beta + "\r\n";
};

TEST_F(DirectoryTest, ShowsEveryEntryAndTheAddLineWithItsHints) {
    const std::string before = terminalText();
    auto script = runDirectory({KEY_ESC});
    const int title = script->rowWith(0, "Dialing Directory");
    ASSERT_GT(title, 0);
    const int first = script->rowWith(0, "Alpha BBS");
    EXPECT_GT(first, title);
    EXPECT_EQ(script->rowWith(0, "Beta Board"), first + 1);
    EXPECT_EQ(script->rowWith(0, ADD_LINE), first + 2);
    // Beta's row shows its number followed by its own speed.
    EXPECT_NE(script->row(0, first + 1).find("555-0202 9600"), std::string::npos);
    EXPECT_EQ(hintsOf(script->row(0, 25)), "Enter-Dial Modem Service | Alt-R-Revise | ESC-Exit");
    EXPECT_EQ(attributeOf(*script, 0, "Alpha BBS"), SELECTION_BAR);
    EXPECT_EQ(attributeOf(*script, 0, "Beta Board"), MENU_COLOURS);

    // Leaving with Esc must restore the screen and status line, send nothing and leave the file as
    // saved.
    EXPECT_EQ(terminalText(), before) << "the screen beneath comes back";
    EXPECT_EQ(row(25).substr(0, 9), "COM1:2400") << "the status line comes back";
    EXPECT_TRUE(modem->bytes.empty());
    EXPECT_EQ(readFile("TLYT.TXT"), savedFile);
}

TEST_F(DirectoryTest, AddingAnEntryStoresItWithoutSpacesInTheNumber) {
    // Down twice reaches the add line and Enter opens the add form. The name has leading spaces
    // and the number has spaces around the colon. Tab moves to the speed, where the space steps
    // 2400 to 9600. F2 saves, and Esc leaves the directory.
    auto script = runDirectory(keys({{KEY_DOWN, KEY_DOWN, KEY_ENTER},
                                     typed("  Local test"),
                                     {KEY_TAB},
                                     typed("127.0.0.1 : 2323"),
                                     {KEY_TAB, ' ', KEY_F2, KEY_ESC}}));
    ASSERT_EQ(entryCount(), 3u);
    const std::string added = entryText(2);
    // The stored entry has the name's leading spaces and the number's inner spaces removed.
    EXPECT_EQ(added, entry("Local test", "127.0.0.1:2323", "9600"));
    EXPECT_EQ(splitEntry(added.c_str()).number.text(), std::string("127.0.0.1:2323"));
    EXPECT_EQ(readFile("TLYT.TXT"), savedFile + added + "\r\n");

    // The form before the first key typed into the name, and while the
    // speed is being chosen.
    const size_t onName = 3, onSpeed = 3 + 12 + 1 + 16 + 1;
    // onName is the screen before the name's first key, after Down, Down and Enter. onSpeed adds
    // 12 name characters, a Tab, 16 number characters and a Tab, giving 33, the screen before the
    // space.
    EXPECT_GT(script->rowWith(onName, "Add a new modem service to dialing directory"), 0);
    EXPECT_EQ(hintsOf(script->row(onName, 25)), "F2-Save and exit | ESC-Exit (no save)");
    EXPECT_EQ(hintsOf(script->row(onSpeed, 25)),
              "F2-Save and exit | F3-Selection menu | +---Change | ESC-Exit (no save)");
    EXPECT_GT(script->rowWith(onSpeed, "Speed:2400  bps"), 0) << "the current speed to start with";

    // Shown again with the new entry highlighted, above the add line.
    const size_t last = script->screens.size() - 1;
    // The last screen is the one before the final Esc, with the new entry directly above the add
    // line.
    EXPECT_EQ(script->rowWith(last, ADD_LINE), script->rowWith(last, "Local test") + 1);
    EXPECT_EQ(attributeOf(*script, last, "Local test"), SELECTION_BAR);
    EXPECT_EQ(appState.directorySelection, 2);
}

TEST_F(DirectoryTest, TheFormDimsTheDirectoryAndShowsItsTextsInPlace) {
    // Screens: 0 before Down, 1 before Alt-R, and 2 before the first Esc, which shows the edit
    // form on Beta.
    auto script = runDirectory({KEY_DOWN, KEY_ALT_R, KEY_ESC, KEY_ESC});
    const size_t form = 2;
    const int title = script->rowWith(form, "Edit a modem service on the dialing directory");
    ASSERT_GT(title, 0);
    // The window's first row is below the title and its rule; its first
    // column is right of the frame's left side.
    const int top = title + 2;
    // The frame character found in the title row gives the frame's left edge; the window's first
    // column lies one further right.
    const int left = static_cast<int>(script->row(form, title).find('\xB3')) + 2;
    ASSERT_GT(left, 1);
    // Converts a 1-based window column and row to the screen string. Window column 1 maps to index
    // left minus 1, which is screen column left.
    auto at = [&](int column, int row, size_t n) {
        return script->row(form, top + row - 1).substr(static_cast<size_t>(left + column - 2), n);
    };
    EXPECT_EQ(at(11, 2, 11), "Beta Board ") << "the old name";
    EXPECT_EQ(at(6, 3, 15), "Name:Beta Board");
    EXPECT_EQ(at(11, 5, 9), "555-0202 ") << "the old number";
    EXPECT_EQ(at(4, 6, 15), "Number:555-0202");
    EXPECT_EQ(at(11, 8, 5), "9600 ") << "the entry's own speed";
    EXPECT_EQ(at(5, 9, 15), "Speed:9600  bps");
    // The frame's bottom-left corner sits 10 rows below the window's first row.
    EXPECT_EQ(script->row(form, top + 10).substr(static_cast<size_t>(left - 2), 1), "\xC0") << "ten rows";
    EXPECT_EQ(script->attribute(form, left, top), 0x70);

    // The directory behind the form is dimmed; it was not before.
    EXPECT_EQ(attributeOf(*script, form, "Dialing Directory"), 0x30);
    EXPECT_EQ(attributeOf(*script, form - 1, "Dialing Directory"), MENU_COLOURS);
}

TEST_F(DirectoryTest, OnAMonochromeDisplayTheDirectoryStaysAndTheFormIsPlain) {
    // On a monochrome display the directory is not dimmed and the fields use plain 0x07.
    appState.monochrome = true;
    auto script = runDirectory({KEY_DOWN, KEY_ALT_R, KEY_ESC, KEY_ESC});
    const size_t form = 2;
    EXPECT_EQ(attributeOf(*script, form, "Dialing Directory"), MENU_COLOURS);
    EXPECT_EQ(attributeOf(*script, form, "Name:"), 0x07);
    EXPECT_EQ(attributeOf(*script, form, "Edit a modem service"), 0x70) << "the frame keeps the dialog colours";
}

TEST_F(DirectoryTest, EscInTheRevisedFormLeavesEntryAndFileUnchanged) {
    // The name and number are changed, then Esc leaves the form without saving and the second Esc
    // leaves the directory.
    auto script = runDirectory(keys({{KEY_DOWN, KEY_ALT_R}, typed("Gamma"), {KEY_TAB}, typed("999"), {KEY_ESC, KEY_ESC}}));
    EXPECT_EQ(entryText(1), beta);
    EXPECT_EQ(entryCount(), 2u);
    EXPECT_EQ(readFile("TLYT.TXT"), savedFile);
    // Shown again with the entry still highlighted.
    EXPECT_EQ(attributeOf(*script, script->screens.size() - 1, "Beta Board"), SELECTION_BAR);
}

TEST_F(DirectoryTest, RevisingAnEntrySavesItAndShowsItAgainHighlighted) {
    // The speed goes back to the current one, so the entry loses its own.
    auto script = runDirectory(keys({{KEY_DOWN, KEY_ALT_R}, typed("Gamma"), {KEY_TAB, KEY_TAB, '-', KEY_F2, KEY_ESC}}));
    const std::string revised = entry("Gamma", "555-0202");
    EXPECT_EQ(entryText(1), revised);
    EXPECT_EQ(readFile("TLYT.TXT"), "2400\r\n1\r\nATDT\r\n\r\n" + alpha + "\r\n" + revised + "\r\n");
    EXPECT_EQ(attributeOf(*script, script->screens.size() - 1, "Gamma"), SELECTION_BAR);
    EXPECT_EQ(appState.directorySelection, 1);
}

TEST_F(DirectoryTest, AltROnTheAddLineOnlyShowsTheDirectoryAgain) {
    // End moves to the add line. Alt-R there only redraws, so the screen before Esc equals the one
    // before Alt-R.
    auto script = runDirectory({ui::KEY_END, KEY_ALT_R, KEY_ESC});
    EXPECT_EQ(script->screens[2], script->screens[1]);
    EXPECT_EQ(entryCount(), 2u);
    EXPECT_EQ(readFile("TLYT.TXT"), savedFile);
}

TEST_F(DirectoryTest, EnterDialsTheEntryAndTheDirectoryReopensOnIt) {
    // Enter dials Beta at its own 9600 and closes the directory. The selection stays on Beta for
    // the next opening.
    runDirectory({KEY_DOWN, KEY_ENTER});
    settle();
    EXPECT_EQ(modem->text(), "ATDT555-0202\r");
    EXPECT_EQ(appState.directorySelection, 1);
    EXPECT_EQ(row(25).substr(0, 9), "COM1:9600") << "the status line shows the call's speed";

    modem->bytes.clear();
    auto script = runDirectory({KEY_ESC});
    EXPECT_EQ(attributeOf(*script, 0, "Beta Board"), SELECTION_BAR);
    EXPECT_EQ(attributeOf(*script, 0, "Alpha BBS"), MENU_COLOURS);
    EXPECT_TRUE(modem->bytes.empty());
}

TEST_F(DirectoryTest, ManyEntriesScrollWithNineteenRowsShown) {
    removeTrailingElements();
    // 28 entries are added, "Service 3" to "Service 30", between removeTrailingElements and
    // appendTrailingElements, for 30 in all. Selection 29 is the last entry.
    for (int i = 3; i <= 30; ++i) addEntry(ui::String(entry("Service " + std::to_string(i), "555-" + std::to_string(1000 + i)).c_str()));
    appendTrailingElements();
    appState.directorySelection = 29;  // the last entry
    auto script = runDirectory({KEY_ESC});
    const int title = script->rowWith(0, "Dialing Directory");
    int rows = 0;
    // Rows holding a number or the add line are counted from below the title to row 24. Only 19
    // fit, so with the last entry selected Alpha has scrolled off.
    for (int r = title + 1; r <= 24; ++r)
        if (script->row(0, r).find("555-") != std::string::npos || script->row(0, r).find(ADD_LINE) != std::string::npos)
            ++rows;
    EXPECT_EQ(rows, 19);
    EXPECT_EQ(attributeOf(*script, 0, "Service 30"), SELECTION_BAR);
    EXPECT_EQ(script->rowWith(0, "Alpha BBS"), 0) << "scrolled past the top";
}

TEST_F(DirectoryTest, AFullDirectoryRefusesAnotherEntry) {
    // The directory is filled up to MOST_ENTRIES. Selection index MOST_ENTRIES is one past the
    // last 0-based entry, which is the add line.
    const uint32_t more = MOST_ENTRIES - entryCount();
    removeTrailingElements();
    for (uint32_t i = 0; i < more; ++i) addEntry(ui::String(entry("Service", "555-0303").c_str()));
    appendTrailingElements();
    appState.directorySelection = static_cast<int16_t>(MOST_ENTRIES);  // the add line
    // Enter shows the full message instead of the form. The first Esc dismisses the message and
    // the second leaves the directory.
    auto script = runDirectory({KEY_ENTER, KEY_ESC, KEY_ESC});
    EXPECT_GT(script->rowWith(1, "The dialing directory is full"), 0);
    EXPECT_EQ(script->rowWith(1, "Add a new modem service"), 0) << "no form to add one";
    EXPECT_EQ(entryCount(), MOST_ENTRIES);
}

TEST_F(DirectoryTest, CommandKeysOpenTheDirectoryAndThePrefixScreenAndHangUp) {
    const struct {
        ui::KeyCode key;
        std::string shown;  // before the first key
    } cases[] = {
        {KEY_ALT_D, "Dialing Directory"},
        {KEY_ALT_E, "The default dialing prefix is:"},
    };
    // Each command key must open its screen and close on a single Esc, with exactly one screen
    // captured.
    for (const auto& c : cases) {
        KeyScript script({KEY_ESC});
        EXPECT_EQ(dispatchCommandKey(c.key), COMMAND_RAN);
        EXPECT_EQ(script.overrun, 0);
        ASSERT_EQ(script.screens.size(), 1u);
        EXPECT_GT(script.rowWith(0, c.shown), 0) << c.shown;
    }
    // Alt-H hangs up, sending the escape and ATH0 to the modem.
    EXPECT_EQ(dispatchCommandKey(KEY_ALT_H), COMMAND_RAN);
    settle();
    EXPECT_EQ(modem->text(), "+++ATH0\r");
}

class EmptyDirectoryTest : public DialTest {};

TEST_F(EmptyDirectoryTest, ShowsOnlyTheAddLineAndEnterOpensTheAddForm) {
    start(2400, "ATDT", "", {});
    const std::string file = readFile("TLYT.TXT");
    KeyScript script({KEY_ENTER, KEY_ESC, KEY_ESC});
    dialingDirectory();
    EXPECT_EQ(script.overrun, 0);
    const int title = script.rowWith(0, "Dialing Directory");
    ASSERT_GT(title, 0);
    const int addLine = script.rowWith(0, ADD_LINE);
    EXPECT_GT(addLine, title);
    // Directly below the add line come only spaces and frame characters, the bottom of the frame.
    EXPECT_EQ(script.row(0, addLine + 1).find_first_not_of(" \xC4\xC0\xD9"), std::string::npos) << "the frame's bottom";
    // Enter on the add line of an empty directory opens the add form. Both Escs leave without
    // adding anything.
    EXPECT_GT(script.rowWith(1, "Add a new modem service to dialing directory"), 0);
    EXPECT_EQ(entryCount(), 0u);
    EXPECT_EQ(readFile("TLYT.TXT"), file);
}

// The entry text from the form's values.
class ComposeTest : public DialTest {};

TEST_F(ComposeTest, NameNumberAndSpeedTakeTheirColumns) {
    start(2400, "ATDT", "", {});
    const struct {
        std::string name, number;
        uint32_t speed;
        std::string expected;
    } cases[] = {
        {"Board", "555 01 01", 2400, entry("Board", "5550101")},
        {"   Leading", "42", 2400, entry("Leading", "42")},
        {"Fast", "42", 38400, entry("Fast", "42", "38400")},
        {"Slow", "42", 300, entry("Slow", "42", "300")},
        {std::string(48, 'N'), "1234567890", 2400, entry(std::string(39, 'N'), "1234567890")},
        {"Nameless number", "", 2400, entry("Nameless number", "")},
    };
    for (const auto& c : cases) {
        const ui::String composed = composeEntry(ui::String(c.name.c_str()), ui::String(c.number.c_str()), c.speed);
        EXPECT_EQ(composed.text(), c.expected) << c.name;
        // splitEntry reads back 0 for an entry stored without a speed.
        EXPECT_EQ(splitEntry(composed.text()).speed, c.speed == 2400 ? 0u : c.speed) << c.name;
    }
}

TEST_F(ComposeTest, AHandEditedSpeedAboveTheListShowsAsTheFastest) {
    // A speed of 230400 in the file is above every listed speed. The form shows it as 115200, and
    // F2 rewrites the entry with 115200.
    start(2400, "ATDT", "", {entry("Too fast", "42", "230400")});
    ui::String text(entryText(0));
    KeyScript script({KEY_F2});
    // entryForm returns true when the form is left with F2.
    EXPECT_TRUE(entryForm(false, text));
    EXPECT_GT(script.rowWith(0, "Speed:115200bps"), 0);
    EXPECT_EQ(std::string(text.text()), entry("Too fast", "42", "115200"));
}

class PrefixSuffixTest : public DialTest {
protected:
    void SetUp() override {
        DialTest::SetUp();
        start(2400, "ATDT", "", {entry("Alpha BBS", "555-0101")});
    }
};

TEST_F(PrefixSuffixTest, ShowsItsTextsAndSavesBothValues) {
    const std::string before = terminalText();
    KeyScript script(keys({{ui::KEY_END}, typed("9,"), {KEY_TAB}, typed(",22"), {KEY_F2}}));
    editDialPrefixSuffix();
    EXPECT_EQ(script.overrun, 0);
    EXPECT_STREQ(appState.dialPrefix, "ATDT9,");
    EXPECT_STREQ(appState.dialSuffix, ",22");
    EXPECT_EQ(readFile("TLYT.TXT"), "2400\r\n1\r\nATDT9,\r\n,22\r\n" + entry("Alpha BBS", "555-0101") + "\r\n");
    EXPECT_EQ(terminalText(), before);

    // 60 by 22 in the middle of the terminal window: the frame fills rows 1 to 24.
    const int top = 2, left = 11;
    // Window column c, row r maps to screen row top plus r minus 1, at string index left plus c
    // minus 2.
    auto at = [&](int column, int row) { return script.row(0, top + row - 1).substr(static_cast<size_t>(left + column - 2)); };
    // The frame's top row starts at screen column 10, one left of the window, and spans 60 columns
    // between its two corners.
    EXPECT_EQ(script.row(0, 1).substr(9, 62), "\xDA" + std::string(60, '\xC4') + "\xBF");
    const struct {
        int column, row;
        std::string text;
    } texts[] = {
        {2, 2, "The default dialing prefix is:"},
        {6, 4, "ATDT"},
        {2, 6, "some changes you could try include:"},
        {6, 8, "ATDP         if you do not have touch tone service"},
        {6, 9, "ATDT9,       if you must \"dial 9 to get out\""},
        {6, 10, "ATDT*70,     to temporarily turn off call waiting"},
        {6, 11, "ATM0DT       will make your modem dial silently"},
        {6, 12, "ATE1Q0V1DT   might help to make your modem behave"},
        {2, 14, "dialing prefix:ATDT"},
        {2, 16, "The dialing suffix is usually blank.  Some office phones"},
        {2, 17, "require you to tap in two digits after dialing any number."},
        {6, 19, ",22          would work if your number is 22"},
        {2, 21, "dialing suffix:"},
    };
    for (const auto& t : texts) EXPECT_EQ(at(t.column, t.row).substr(0, t.text.size()), t.text) << t.text;
    EXPECT_EQ(hintsOf(script.row(0, 25)), "F2-Save and exit | ESC-Exit (no save)");
}

TEST_F(PrefixSuffixTest, EscPutsBothBackAndSavesNothing) {
    const std::string file = readFile("TLYT.TXT");
    // Esc after changing both fields must restore ATDT and the empty suffix and leave the file
    // untouched.
    KeyScript script(keys({typed("ATDP"), {KEY_TAB}, typed(",22"), {KEY_ESC}}));
    editDialPrefixSuffix();
    EXPECT_EQ(script.overrun, 0);
    EXPECT_STREQ(appState.dialPrefix, "ATDT");
    EXPECT_STREQ(appState.dialSuffix, "");
    EXPECT_EQ(readFile("TLYT.TXT"), file);
}

TEST_F(PrefixSuffixTest, AtMostFortyThreeCharacters) {
    // Of 50 characters typed into the prefix, only the first 43 are kept.
    KeyScript script(keys({typed(std::string(50, 'A')), {KEY_F2}}));
    editDialPrefixSuffix();
    EXPECT_EQ(std::string(appState.dialPrefix), std::string(43, 'A'));
}

}  // namespace
}  // namespace app::test
