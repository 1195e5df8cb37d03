/*
 * Drives a form of two text fields and one choice field with scripted BIOS keystrokes, then checks
 * what runForm returns, which field is current afterwards, and which bound values were changed or
 * put back. SetUp builds the fields over the fixture's name, number and speed members, so a
 * field's edits land directly in those members. TearDown destroys the form before the standard
 * hints and the toolkit. Each ScriptedKeys object must be created before the runForm call that
 * reads its keys, and its screens are inspected by the hint check.
 */
#include <memory>
#include <string>
#include <vector>

#include "ui/form.h"
#include "ui_test_support.h"

namespace ui {
namespace {

using test::ScriptedKeys;
using test::typed;

// Choice texts for the speed field, ended by nullptr; speed holds a 0-based index into it, so its
// starting value 1 shows "1200".
const char* const SPEEDS[] = {"300", "1200", "2400", "9600", nullptr};

// A form of three fields: name, number and speed.
class FormTest : public test::ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        screen = startScreen();
        createStatusLine(0, 0);
        // Typing into a text field replaces its contents: after typed('B') the name reads "B", not
        // "BAlice".
        listAppend(form.fields, newTextField(screen, name, 10, 3, 11));
        listAppend(form.fields, newTextField(screen, number, 10, 6, 11));
        // Space and '+' each step the choice forward: speed goes from 1 to 2 on one press and from
        // 2 to 3 on the next.
        listAppend(form.fields, newChoiceField(screen, speed, SPEEDS, 6, 9, 11, "BPS"));
    }
    void TearDown() override {
        destroyForm(&form);
        destroyStandardHints();
        ToolkitTest::TearDown();
    }

    Screen* screen = nullptr;
    String name{"Alice"};
    String number{"555"};
    uint16_t speed = 1;
    Form form{nullptr};
};

TEST_F(FormTest, DrawingShowsEveryField) {
    drawForm(&form);
    // Text fields are blank-padded to their width: rows 3 and 6 show ten columns, 11 through 20,
    // and the choice shows six.
    EXPECT_EQ(text(3, 11, 20), "Alice     ");
    EXPECT_EQ(text(6, 11, 20), "555       ");
    EXPECT_EQ(text(9, 11, 16), "1200  ");
    EXPECT_EQ(attrAt(11, 9), 0x1B);
}

TEST_F(FormTest, MovingBetweenFields) {
    using namespace test;
    // Enter and Down move forward like Tab, and Up moves back and also wraps: Down, Up, Up goes 0,
    // 1, 0, then 2.
    struct Case {
        std::vector<uint16_t> keys;
        int field;  // where F2 then ends the form
    } cases[] = {
        {{}, 0},
        {{BIOS_TAB}, 1},
        {{BIOS_ENTER, BIOS_DOWN}, 2},
        {{BIOS_TAB, BIOS_TAB, BIOS_TAB}, 0},  // Tab on the last goes to the first
        {{BIOS_SHIFT_TAB}, 2},                // Shift-Tab on the first goes to the last
        {{BIOS_DOWN, BIOS_UP, BIOS_UP}, 2},
    };
    for (const Case& c : cases) {
        // runForm resumes at form.current, so each case starts again from the first field.
        form.current = 0;
        std::vector<uint16_t> script = c.keys;
        script.push_back(BIOS_F2);
        ScriptedKeys keys(script);
        EXPECT_EQ(runForm(&form), KEY_F2);
        EXPECT_EQ(form.lastKey, KEY_F2);
        EXPECT_EQ(form.current, c.field) << c.keys.size();
        EXPECT_EQ(keys.overrun, 0);
    }
    // Moving between fields and leaving with F2 changes no value.
    EXPECT_STREQ(name.text(), "Alice");
    EXPECT_STREQ(number.text(), "555");
    EXPECT_EQ(speed, 1);
}

TEST_F(FormTest, EscPutsEveryValueBack) {
    using namespace test;
    struct Case {
        std::vector<uint16_t> keys;
        int field;
    } cases[] = {
        {{typed('B'), BIOS_TAB, BIOS_ESC}, 1},
        {{typed('B'), BIOS_TAB, typed('9'), BIOS_TAB, typed(' '), BIOS_SHIFT_TAB, BIOS_ESC}, 1},
        {{BIOS_SHIFT_TAB, typed('+'), BIOS_TAB, typed('X'), BIOS_F2}, 0},
    };
    for (const Case& c : cases) {
        form.current = 0;
        // Fields keep their cursor between runs; start each case afresh.
        for (uint32_t i = 0; i < form.fields.count; ++i) static_cast<Field*>(listSeek(form.fields, i))->loadField();
        ScriptedKeys keys(c.keys);
        KeyCode key = runForm(&form);
        // Esc leaves form.current on the field where it was pressed, yet it puts back every edited
        // value, including those in fields already left.
        EXPECT_EQ(form.current, c.field);
        // Only the third case ends with F2: Shift-Tab wraps to the speed field, '+' moves it to 2,
        // Tab wraps to the name, and 'X' replaces it.
        if (key == KEY_F2) {
            // The values as edited are kept; put them back for the next case.
            EXPECT_STREQ(name.text(), "X");
            EXPECT_EQ(speed, 2);
            name = "Alice";
            speed = 1;
            continue;
        }
        EXPECT_EQ(key, KEY_ESC);
        EXPECT_STREQ(name.text(), "Alice");
        EXPECT_STREQ(number.text(), "555");
        EXPECT_EQ(speed, 1);
    }
}

TEST_F(FormTest, F2KeepsTheValuesAndTheFormResumesWhereItStopped) {
    using namespace test;
    {
        ScriptedKeys keys({typed('B'), BIOS_TAB, typed('9'), BIOS_TAB, typed(' '), BIOS_F2});
        // The name becomes "B", the number "9", Space steps speed from 1 to 2, and F2 ends the run
        // on field 2.
        EXPECT_EQ(runForm(&form), KEY_F2);
    }
    EXPECT_STREQ(name.text(), "B");
    EXPECT_STREQ(number.text(), "9");
    EXPECT_EQ(speed, 2);
    EXPECT_EQ(form.current, 2);
    // form.current is not reset, so this run starts on the speed field and Space alone moves it to
    // 3.
    ScriptedKeys keys({typed(' '), BIOS_F2});
    EXPECT_EQ(runForm(&form), KEY_F2);
    EXPECT_EQ(speed, 3);
}

TEST_F(FormTest, OtherEndingKeys) {
    constexpr uint16_t BIOS_F4 = 0x3E00;
    auto* first = static_cast<Field*>(listFirst(form.fields));
    // F4 ends only the first field, not the form; the form then reopens the same field, as the
    // first run below shows.
    bitsetElement(first->exitKeys, KEY_F4) = true;
    {
        // Not one of the form's keys: the same field again.
        ScriptedKeys keys({BIOS_F4, test::BIOS_TAB, test::BIOS_F2});
        EXPECT_EQ(runForm(&form), KEY_F2);
        EXPECT_EQ(form.current, 1);
    }
    form.current = 0;
    // Once F4 is also one of the form's own exit keys, runForm returns it and the name edit is
    // kept, as with F2.
    bitsetElement(form.exitKeys, KEY_F4) = true;
    ScriptedKeys keys({typed('Z'), BIOS_F4});
    EXPECT_EQ(runForm(&form), KEY_F4);
    EXPECT_EQ(form.current, 0);
    EXPECT_STREQ(name.text(), "Z");
}

TEST_F(FormTest, EachFieldShowsItsHintsAndTheStatusLineComesBack) {
    KeyHint exit("ESC-Exit", 7);
    HintLine mine{&exit};
    // The caller's hint line, which must be on screen again once runForm returns.
    showHintLine(&mine);
    ScriptedKeys keys({test::BIOS_TAB, test::BIOS_TAB, test::BIOS_ESC});
    runForm(&form);
    // Three screens for three keys: screen 0 shows the name field's hints and screen 2 the speed
    // field's.
    ASSERT_EQ(keys.screens.size(), 3u);
    EXPECT_EQ(keys.row(0, 25, 1, 7), "F1-Help");
    EXPECT_NE(keys.row(0, 25).find("F2-Save and exit"), std::string::npos);
    EXPECT_EQ(keys.row(0, 25).find("+---Change"), std::string::npos);
    EXPECT_NE(keys.row(2, 25).find("+---Change"), std::string::npos);
    EXPECT_NE(keys.row(2, 25).find("F3-Selection menu"), std::string::npos);
    // After the run, row 25 holds only the caller's hint, at columns 37 to 44 after 36 blanks.
    EXPECT_EQ(text(25, 37, 44), "ESC-Exit");
    EXPECT_EQ(trimmed(25), std::string(36, ' ') + "ESC-Exit");
}

TEST_F(FormTest, AFormWithoutFieldsEndsAtOnce) {
    Form empty(screen);
    // With no fields and no keys scripted, runForm returns KEY_ESC.
    EXPECT_EQ(runForm(&empty), KEY_ESC);
    destroyForm(&empty);
}

}  // namespace
}  // namespace ui
