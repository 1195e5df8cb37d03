/*
 * Drives the field editors with scripted keystrokes on a started screen and checks the stored
 * values, the returned exit keys, the drawn cells, attributes and cursor positions. It covers
 * character classes and placeholders, template and text fields built by newTemplateField or
 * newTextField, buffer fields over a char array, and choice fields over a null-terminated list of
 * strings. ScriptedKeys feeds the keys and records a snapshot of the screen each time a key is
 * read. Each test creates its fields at row 3, column 5 of the screen from SetUp.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ui/fields.h"
#include "ui_test_support.h"

namespace ui {
namespace {

using test::ScriptedKeys;
using test::typed;

// The keys of a text.
std::vector<uint16_t> typing(const std::string& text) {
    std::vector<uint16_t> keys;
    for (char c : text) keys.push_back(typed(c));
    return keys;
}

// Takes the left side by value and appends the right, so two temporary key lists can be joined in
// one expression.
std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class FieldTest : public test::ToolkitTest {
protected:
    // The base setup runs first; then each test gets its own screen from startScreen.
    void SetUp() override {
        ToolkitTest::SetUp();
        screen = startScreen();
    }
    // The field's cells on row 3 from column 5.
    static std::string shown(int width) { return text(3, 5, 4 + width); }

    Screen* screen = nullptr;
};

// ------------------------------------------------------ character classes

TEST_F(FieldTest, CharacterClasses) {
    // Each placeholder comes with characters its class must admit and characters it must refuse.
    struct Case {
        char placeholder;
        const char* admitted;
        const char* refused;
    } cases[] = {
        {'#', " a~Z0", "\x7F\x1F"},
        {'!', "aZmQ", "1 _"},
        {'&', "0369", "a -"},
        {'*', "AZ09!@#$%&()-_{}`'\\*:?.", "a<>/ |\"+"},
        {'/', "AZ09!@#$%&()-_{}`'\\:.", "*?a</"},
        {'+', " 059", "a-."},
        {'<', "az", "AZ1"},
        {'>', "AZ", "az1"},
        {'@', "AZ09", "az "},
        {'{', " a@[~`", "AMZ"},
        {'}', " A`{~", "amz"},
        {'=', "", "aA1 "},
        {'?', "", "aA1 "},
        {'x', "", "xX1 "},
        {'\xFF', " a~", "\x7F"},
    };
    for (const Case& c : cases) {
        BitSet set = characterClass(c.placeholder);
        for (const char* a = c.admitted; *a; ++a)
            EXPECT_TRUE(bitsetContains(set, static_cast<unsigned char>(*a))) << c.placeholder << " admits " << *a;
        for (const char* r = c.refused; *r; ++r)
            EXPECT_FALSE(bitsetContains(set, static_cast<unsigned char>(*r))) << c.placeholder << " refuses " << *r;
    }
    // The '!' class has exactly 52 members over all 256 codes, twice 26, and the table above
    // admits letters of both cases.
    int members = 0;
    BitSet letters = characterClass('!');
    for (int ch = 0; ch < 256; ++ch) members += bitsetContains(letters, ch);
    EXPECT_EQ(members, 52);
}

TEST_F(FieldTest, DefiningClassesAndPlaceholders) {
    // Collects a class's members from 1 to 255 in code order, so each expectation is the sorted
    // member set.
    auto members = [](const char* ranges) {
        BitSet set = defineClass(ranges);
        std::string all;
        for (int ch = 1; ch < 256; ++ch)
            if (bitsetContains(set, ch)) all += static_cast<char>(ch);
        return all;
    };
    // "a.e" is an inclusive range, and "0.2A.C" shows that ranges concatenate. A dot that does not
    // stand between two characters is a member itself, as in "." and "x..".
    EXPECT_EQ(members("a.e"), "abcde");
    EXPECT_EQ(members("x.."), ".x");
    EXPECT_EQ(members("."), ".");
    EXPECT_EQ(members("0.2A.C"), "012ABC");
    EXPECT_EQ(members(""), "");
    // PLACEHOLDERS has 18 characters, and isPlaceholder accepts each of them.
    EXPECT_EQ(std::strlen(PLACEHOLDERS), 18u);
    for (const char* p = PLACEHOLDERS; *p; ++p) EXPECT_TRUE(isPlaceholder(*p)) << *p;
    for (char c : {'a', ' ', '(', '-', '\0', '\xFF'}) EXPECT_FALSE(isPlaceholder(c)) << int(c);
}

TEST_F(FieldTest, ReadingAKeyChangesTheCaseOfALetterOnlyAdmittedInTheOther) {
    struct Case {
        char placeholder;
        uint16_t key;
        KeyCode result;
    } cases[] = {
        {'*', 'a', 'A'}, {'>', 'q', 'Q'}, {'<', 'Q', 'q'}, {'!', 'a', 'a'}, {'!', 'A', 'A'}, {'@', '5', '5'},
    };
    // When the class refuses a letter but admits its other case, readClassKey returns the other
    // case: '*' refuses 'a' but admits 'A'. Letters that are already admitted come back unchanged.
    for (const Case& c : cases) {
        ScriptedKeys keys({c.key});
        EXPECT_EQ(readClassKey(BitSet{KEY_ESC, KEY_ENTER}, c.placeholder), c.result) << c.placeholder;
    }
    // Keys outside the class and the key set are ignored.
    ScriptedKeys keys({'<', '1', ' ', test::BIOS_F2, test::BIOS_ENTER});
    EXPECT_EQ(readClassKey(BitSet{KEY_ESC, KEY_ENTER}, '*'), '1');
    EXPECT_EQ(readClassKey(BitSet{KEY_ESC, KEY_ENTER}, '*'), KEY_ENTER);
}

// ------------------------------------------------------------ template fields

struct EditCase {
    const char* name;
    const char* templ;  // null: a text field of `n` positions
    int n;
    const char* value;
    // BIOS keystrokes fed in order through ScriptedKeys.
    std::vector<uint16_t> keys;
    // The exit key editField must return.
    KeyCode key;
    // The value's text after the edit.
    const char* stored;
};

// The overtype rule in the last case: INS, then '1' and '2' fill positions 0 and 1. The cursor
// stays on the last position, so '3' replaces the '2' and the field stores "13".
TEST_F(FieldTest, EditingATemplateField) {
    using namespace test;
    const uint16_t enter = BIOS_ENTER, right = BIOS_RIGHT, end = BIOS_END;
    // Worked trace: a 5-wide field holds "abcde". Right then 'X' gives "aXbcde", with the 'e'
    // pushed into an overflow, and Enter stores "aXbcd". Del at the cursor then removes 'b' and
    // pulls the 'e' back ("aXcde"). Backspace instead removes the X ("abcde").
    std::vector<EditCase> cases = {
        {"the first key replaces the value", nullptr, 10, "Hello", {'x', enter}, KEY_ENTER, "x"},
        {"after moving right it inserts", nullptr, 10, "Hello", {right, right, 'x', enter}, KEY_ENTER, "Hexllo"},
        {"typing along", nullptr, 10, "", typing("abc def") + std::vector<uint16_t>{enter}, KEY_ENTER, "abc def"},
        {"a full field pushes into the overflow", nullptr, 5, "abcde", {right, 'X', enter}, KEY_ENTER, "aXbcd"},
        {"del brings the overflow back", nullptr, 5, "abcde", {right, 'X', BIOS_DEL, enter}, KEY_ENTER, "aXcde"},
        {"backspace brings the overflow back", nullptr, 5, "abcde", {right, 'X', BIOS_BACKSPACE, enter}, KEY_ENTER,
         "abcde"},
        {"backspace at position 0", nullptr, 10, "Hello", {BIOS_BACKSPACE, enter}, KEY_ENTER, "Hello"},
        {"del at the end", nullptr, 10, "Hello", {end, BIOS_DEL, enter}, KEY_ENTER, "Hello"},
        {"del and backspace inside", nullptr, 10, "Hello", {right, BIOS_DEL, right, BIOS_BACKSPACE, enter}, KEY_ENTER,
         "Hlo"},
        {"end drops trailing blanks", nullptr, 10, "ab   ", {end, 'c', enter}, KEY_ENTER, "abc"},
        {"end stays on the last position", nullptr, 5, "abcde", {end, 'X', enter}, KEY_ENTER, "abcdX"},
        {"home then type clears", nullptr, 10, "Hello", {end, BIOS_HOME, 'J', enter}, KEY_ENTER, "J"},
        {"left after typing inserts", nullptr, 10, "", {'a', 'c', BIOS_LEFT, 'b', enter}, KEY_ENTER, "abc"},
        {"ins switches to overtype", nullptr, 10, "Hello", {right, BIOS_INS, 'i', 'p', 'p', enter}, KEY_ENTER, "Hippo"},
        {"overtype appends at the end", nullptr, 10, "Hi", {end, BIOS_INS, 's', enter}, KEY_ENTER, "His"},
        {"right appends blanks up to the cursor", nullptr, 10, "ab", {end, right, right, 'c', enter}, KEY_ENTER,
         "ab  c"},
        {"ctrl-left goes to word starts", nullptr, 20, "one two three",
         {end, BIOS_CTRL_LEFT, BIOS_CTRL_LEFT, 'X', enter}, KEY_ENTER, "one Xtwo three"},
        {"ctrl-right goes past the blanks", nullptr, 20, "one  two", {BIOS_CTRL_RIGHT, 'X', enter}, KEY_ENTER,
         "one  Xtwo"},
        {"ctrl-right stops on the last position", nullptr, 5, "ab cd", {BIOS_CTRL_RIGHT, BIOS_CTRL_RIGHT, 'X', enter},
         KEY_ENTER, "ab cX"},
        {"esc leaves the value", nullptr, 10, "Hello", {'x', 'y', BIOS_ESC}, KEY_ESC, "Hello"},
        {"every exit key stores", nullptr, 10, "Hello", {'x', BIOS_TAB}, KEY_TAB, "x"},
        {"f2 stores", nullptr, 10, "Hello", {'y', BIOS_F2}, KEY_F2, "y"},
        {"blanks around are trimmed", nullptr, 10, "  ab  ", {enter}, KEY_ENTER, "ab"},
        {"a long value is cut", nullptr, 5, "abcdefg", {enter}, KEY_ENTER, "abcde"},
        {"a long value stays on esc", nullptr, 5, "abcdefg", {BIOS_ESC}, KEY_ESC, "abcdefg"},
        {"the first key also drops what did not fit", nullptr, 5, "abcdefg", {'x', BIOS_BACKSPACE, enter}, KEY_ENTER,
         ""},
        {"keys outside the class are ignored", "&&&&", 0, "", {'1', 'a', '2', ' ', 'b', '3', enter}, KEY_ENTER, "123"},
        {"file names come out in upper case", "********", 0, "", {'a', '<', 'b', '.', 'c', '?', '*', enter},
         KEY_ENTER, "AB.C?*"},
        {"the less-than class lowers letters", "<<<", 0, "", {'A', 'b', 'C', enter}, KEY_ENTER, "abc"},
        {"literals are not part of the value", "(&&&) &&&-&&&&", 0, "",
         typing("5551234567") + std::vector<uint16_t>{enter}, KEY_ENTER, "5551234567"},
        {"typing on the last position replaces it in overtype", "&&", 0, "", {BIOS_INS, '1', '2', '3', enter},
         KEY_ENTER, "13"},
    };
    // Each case builds a fresh field over its own String. A case with a template uses
    // newTemplateField, and one without uses newTextField with width n.
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        String value(c.value);
        std::unique_ptr<TemplateField> field(c.templ ? newTemplateField(screen, value, String(c.templ), 3, 5)
                                                     : newTextField(screen, value, c.n, 3, 5));
        ScriptedKeys keys(c.keys);
        EXPECT_EQ(field->editField(), c.key);
        // An overrun of 0 means editField read no more keys than were scripted, so it stopped
        // exactly on the last one.
        EXPECT_EQ(keys.overrun, 0);
        EXPECT_STREQ(value.text(), c.stored);
    }
}

TEST_F(FieldTest, DrawingAndTheCursorWhileEditing) {
    String value("5551234");
    std::unique_ptr<TemplateField> field(newTemplateField(screen, value, String("(&&&) &&&-&&&&"), 3, 5));
    // Idle drawing shows the literals with the value filled into the input positions and blanks
    // after its end.
    field->drawField();
    EXPECT_EQ(shown(14), "(555) 123-4   ");
    EXPECT_EQ(attrAt(5, 3), 0x1B);
    EXPECT_EQ(attrAt(6, 3), 0x1B);
    // The cursor is parked elsewhere first, so the end of the test can check that editing puts it
    // back at 70,20.
    setCursor(screen, 70, 20);
    ScriptedKeys keys({test::BIOS_RIGHT, test::BIOS_RIGHT, test::BIOS_RIGHT, test::BIOS_END, '8', '9', '0',
                       test::BIOS_ENTER});
    EXPECT_EQ(field->editField(), KEY_ENTER);
    // Editing: literals in the literal colour, input positions in the edit
    // colour; the cursor skips the literals.
    EXPECT_EQ(keys.attr(0, 5, 3), 0x30);
    EXPECT_EQ(keys.attr(0, 6, 3), 0x3F);
    EXPECT_EQ(keys.attr(0, 10, 3), 0x30);
    EXPECT_EQ(keys.attr(0, 11, 3), 0x3F);
    EXPECT_EQ(keys.cursors[0], "6,3");
    EXPECT_EQ(keys.cursors[3], "11,3");  // input position 3: after ") "
    EXPECT_EQ(keys.cursors[4], "16,3");  // End: position 7
    EXPECT_EQ(keys.row(7, 3, 5, 18), "(555) 123-4890");
    EXPECT_EQ(keys.cursors[7], "18,3");  // the last position keeps the cursor
    // Afterwards: idle colours, the cursor back where it was.
    EXPECT_STREQ(value.text(), "5551234890");
    EXPECT_EQ(shown(14), "(555) 123-4890");
    EXPECT_EQ(attrAt(5, 3), 0x1B);
    EXPECT_EQ(attrAt(11, 3), 0x1B);
    EXPECT_EQ(cursor(), "70,20");
}

TEST_F(FieldTest, TheCursorIndexIsKeptBetweenEdits) {
    String value("abc");
    std::unique_ptr<TemplateField> field(newTextField(screen, value, 10, 3, 5));
    {
        // The scope ends the first key script before the second one is created.
        ScriptedKeys keys({test::BIOS_END, test::BIOS_ENTER});
        field->editField();
    }
    // End on "abc" left the index one past the last character.
    EXPECT_EQ(field->cursorIndex, 3);
    ScriptedKeys keys({'d', test::BIOS_ENTER});
    field->editField();
    EXPECT_STREQ(value.text(), "abcd");
    // The second edit resumes at column 5 + 3 = 8, and 'd' is appended there instead of replacing
    // the value, as a first key at position 0 does.
    EXPECT_EQ(keys.cursors[0], "8,3");
    // Reloading the field resets the kept index to 0.
    field->loadField();
    EXPECT_EQ(field->cursorIndex, 0);
}

TEST_F(FieldTest, ACursorShapeForEachMode) {
    String value("abc");
    std::unique_ptr<TemplateField> field(newTextField(screen, value, 10, 3, 5));
    struct CursorLog : pc::Peripheral {
        bool service(bool idle) override {
            // Samples the visibility only when the machine is idle with no keys buffered, that is
            // while the editor waits for input.
            if (idle && pc::keyboard::bufferedKeys() == 0) visible.push_back(theScreen()->cursorVisible);
            return false;
        }
        std::vector<bool> visible;
    } log;
    // The logger is attached only around this edit, so every sample comes from it.
    pc::addPeripheral(&log);
    ScriptedKeys keys({test::BIOS_INS, test::BIOS_ENTER});
    field->editField();
    pc::removePeripheral(&log);
    // INS switched insert mode off, and the flag is still clear after editField returns.
    EXPECT_EQ(field->flags & FIELD_INSERT, 0);
    ASSERT_FALSE(log.visible.empty());
    EXPECT_TRUE(log.visible.front());
    EXPECT_FALSE(screen->cursorVisible);  // as it was before
}

TEST_F(FieldTest, BufferFields) {
    // Eleven bytes: ten positions plus the terminator checked at buffer[10].
    char buffer[11] = "ATDT";
    std::unique_ptr<TemplateField> field(newBufferField(screen, buffer, 10, 3, 5));
    EXPECT_NE(field->flags & FIELD_BUFFER, 0);
    // From "ATDT", End puts the cursor on position 4. '9', ',', '1', '2', '3' fill positions 4-8,
    // '4' takes the last position 9, and each later key replaces it, ending with '9'.
    ScriptedKeys keys(std::vector<uint16_t>{test::BIOS_END} + typing("9,123456789") +
                      std::vector<uint16_t>{test::BIOS_ENTER});
    EXPECT_EQ(field->editField(), KEY_ENTER);
    EXPECT_STREQ(buffer, "ATDT9,1239");  // the last position takes each new key
    EXPECT_EQ(buffer[10], 0);
    // restoreField puts back the text the buffer held when the field was made.
    field->restoreField();
    EXPECT_STREQ(buffer, "ATDT");
}

// ----------------------------------------------------------- choice fields

const char* const SPEEDS[] = {"300", "1200", "2400", "9600", nullptr};

TEST_F(FieldTest, ChoiceFieldKeys) {
    using namespace test;
    // A printable key picks the next choice whose text starts with it, wrapping: from 0, '9' picks
    // "9600", then '3' wraps to "300". From "1200", '1' finds only itself. Space steps forward
    // with wrap, '+' and '-' stop at the ends, and F3 opens the pick list, where Down and Enter
    // choose and Esc keeps the choice.
    struct Case {
        uint16_t start;
        std::vector<uint16_t> keys;
        uint16_t result;
    } cases[] = {
        {0, {'2'}, 2},
        {3, {' '}, 0},
        {0, {' ', ' '}, 2},
        {3, {'+'}, 3},
        {0, {'+'}, 1},
        {0, {'-'}, 0},
        {2, {'-'}, 1},
        {1, {'1'}, 1},  // back to itself: no change
        {0, {'9', '3'}, 0},
        {1, {BIOS_F3, BIOS_DOWN, BIOS_ENTER}, 2},
        {1, {BIOS_F3, BIOS_ESC}, 1},
        {0, {BIOS_F3, BIOS_END, BIOS_ENTER}, 3},
    };
    for (const Case& c : cases) {
        uint16_t speed = c.start;
        std::unique_ptr<ChoiceField> field(newChoiceField(screen, speed, SPEEDS, 6, 3, 5, "BPS"));
        // A trailing Tab ends each edit, so every case expects KEY_TAB back.
        ScriptedKeys keys(c.keys + std::vector<uint16_t>{BIOS_TAB});
        EXPECT_EQ(field->editField(), KEY_TAB);
        EXPECT_EQ(keys.overrun, 0);
        EXPECT_EQ(speed, c.result) << c.start << " " << c.keys.size();
    }
}

TEST_F(FieldTest, ChoiceFieldDrawingAndThePickList) {
    uint16_t speed = 1;
    std::unique_ptr<ChoiceField> field(newChoiceField(screen, speed, SPEEDS, 6, 3, 5, "BPS"));
    field->drawField();
    EXPECT_EQ(shown(6), "1200  ");
    EXPECT_EQ(attrAt(10, 3), 0x1B);
    setCursor(screen, 70, 20);
    ScriptedKeys keys({test::BIOS_F3, test::BIOS_DOWN, test::BIOS_ENTER, test::BIOS_ESC});
    EXPECT_EQ(field->editField(), KEY_ESC);
    EXPECT_EQ(keys.attr(0, 5, 3), 0x3F);
    EXPECT_EQ(keys.row(0, 3, 5, 10), "1200  ");
    // The pick list stands below the field, the current choice highlighted.
    std::string list;
    int titleRow = 0;
    // The list's title is searched for in snapshot 1, taken when the first key after F3 was read,
    // in the rows below the field.
    for (int row = 4; row <= 12 && !titleRow; ++row)
        if (keys.row(1, row).find("BPS") != std::string::npos) titleRow = row;
    ASSERT_GT(titleRow, 0);
    // The entry three rows under the title holds "1200", the choice that was current when the list
    // opened.
    EXPECT_NE(keys.row(1, titleRow + 3).find("1200"), std::string::npos);
    // By the time Esc is read, the field already shows the choice made in the list.
    EXPECT_EQ(keys.row(3, 3, 5, 10), "2400  ");
    // Each change is written at once; Esc in the field does not undo it.
    EXPECT_EQ(speed, 2);
    EXPECT_EQ(shown(6), "2400  ");
    EXPECT_EQ(attrAt(5, 3), 0x1B);
    // The title row matches snapshot 0 again, so the list area was put back.
    EXPECT_EQ(text(titleRow), keys.row(0, titleRow));  // the list is gone
    EXPECT_EQ(cursor(), "70,20");
    // restoreField returns the index to 1, its value at creation.
    field->restoreField();
    EXPECT_EQ(speed, 1);
}

TEST_F(FieldTest, StandardHintLinesWhenTheStatusLineExists) {
    String value;
    uint16_t index = 0;
    // This field is made before any status line exists, so it gets no hint line.
    std::unique_ptr<TemplateField> before(newTextField(screen, value, 5, 3, 5));
    EXPECT_EQ(before->hintLine, nullptr);
    // After createStatusLine, new fields get the standard hint lines: three entries for a text
    // field and five for a choice field. Entry 3 of the choice field names the F3 menu.
    createStatusLine(0, 0);
    std::unique_ptr<TemplateField> text(newTextField(screen, value, 5, 3, 5));
    std::unique_ptr<ChoiceField> choice(newChoiceField(screen, index, SPEEDS, 6, 4, 5, "BPS"));
    ASSERT_NE(text->hintLine, nullptr);
    ASSERT_NE(choice->hintLine, nullptr);
    EXPECT_EQ(text->hintLine->count, 3);
    EXPECT_EQ(choice->hintLine->count, 5);
    EXPECT_STREQ(choice->hintLine->hintText(3), "F3-Selection menu");
    destroyStandardHints();
}

}  // namespace
}  // namespace ui
