// The parser: replies to the host, sequences shown as received, parameter
// parsing and its bounds, Doorway switching and the full reset.
#include <string>
#include <vector>

#include "terminal/tests/terminal_fixture.h"

namespace terminal::test {
namespace {

using ParserTest = TerminalTest;

TEST_F(ParserTest, RepliesToTheHost) {
    struct Case {
        const char* sent;
        const char* reply;
    } cases[] = {
        {"\033[5n", "\033[0n"},
        {"\033[12;40H\033[6n", "\033[12;40R"},
        {"\033[255n", "\033[24;80R"},
        {"\033[15n", "\033[?13n"},
        {"\033[n", ""},
        {"\033[5;5n", ""},
        {"\033[c", "\033[?1;0c"},
        {"\033[0c", "\033[?1;0c"},
        {"\033Z", "\033[?1;0c"},
        {"\033[b", "003"},
        {"\033[0;1;1b", "003"},
    };
    for (const Case& c : cases) {
        receive(c.sent);
        EXPECT_EQ(replies(), c.reply) << c.sent + 1;
    }
}

TEST_F(ParserTest, IdentifyAnsweredSwitchesToVt100Mode) {
    receive("\033[1c");  // not an identify request: shown, and the mode stays
    EXPECT_FALSE(emulator.vt100Mode);
    EXPECT_EQ(replies(), "");
    receive("\033[c");
    EXPECT_TRUE(emulator.vt100Mode);
}

TEST_F(ParserTest, UnknownSequencesAreShownAsReceived) {
    struct Case {
        const char* sent;
        const char* shown;  // after the ESC glyph
    } cases[] = {
        {"\033[1;2;3q", "[1;2;3q"},
        {"\033[{q", "[{q"},          // '{' is parameter text, not a final byte
        {"\033[?8l", "[?8l"},
        {"\033[?99h", "[?99h"},
        {"\033[4h", "[4h"},          // set mode needs the private marker
        {"\033[?1;2h", "[?1;2h"},    // and exactly one value
        {"\033[2;3J", "[2;3J"},
        {"\033[1c", "[1c"},
        {"\033[5g", "[5g"},
        {"\033[1;2g", "[1;2g"},
        {"\033x", "x"},
        {"\033[1;2`", "[1;2`"},
    };
    for (const Case& c : cases) {
        receive(std::string("\033[2J") + c.sent);
        EXPECT_EQ(charAt(1, 1), 0x1B) << c.sent + 1;
        EXPECT_EQ(text(1, 2, 1 + static_cast<int>(std::string(c.shown).size())), c.shown) << c.sent + 1;
        EXPECT_EQ(replies(), "");
    }
}

TEST_F(ParserTest, SequencesThatDoNothingShowNothing) {
    const char* quiet[] = {"\033[5!", "\033[?8h", "\033[7K", "\033[?J", "\033[1;2K", "\033[9J"};
    for (const char* sent : quiet) {
        receive(std::string("\033[2J") + sent + "ok");
        EXPECT_EQ(trimmed(1), "ok") << sent + 1;
    }
}

TEST_F(ParserTest, ParametersAsTheHostWroteThem) {
    struct Case {
        const char* sent;
        const char* cursor;
    } cases[] = {
        {"\033[;5H", "5,1"},    // 0 then 5: row 1, column 5
        {"\033[5;H", "1,5"},    // the single parameter 5
        {"\033[7;9f", "9,7"},
        {"\033[3 4H", "4,3"},   // blanks separate values as ';' does
        {"\033[:;5H", "5,1"},   // text that is not a number is 0
        {"\033[-3;-4H", "1,1"},
        {"\033[99;99H", "80,24"},
        {"\033[99999;5H", "5,1"},  // beyond 16 bits is not a number
        {"\033[1;2;3H", "1,1"},    // more than two: home
    };
    for (const Case& c : cases) {
        receive(c.sent);
        EXPECT_EQ(cursor(), c.cursor) << c.sent + 1;
    }
}

TEST_F(ParserTest, ParameterTextParsing) {
    struct Case {
        const char* text;  // between ESC [ and the final byte
        std::vector<int16_t> values;
    } cases[] = {
        {"", {}},
        {"5", {5}},
        {"5;", {5}},
        {";5", {0, 5}},
        {";", {0}},
        {"?7", {-1, 7}},
        {"=255", {-1, 255}},
        {"?", {-1}},
        {"?;", {-1, 0}},
        {"1 2", {1, 2}},
        {"+5;-5", {5, -5}},
        {"5-;:;;", {0, 0, 0}},
        {"-32768;32768;99999;-", {-32768, 0, 0, 0}},
        {"1;2;3;4;5;6;7;8;9;10;11;12;13", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const Case& c : cases) {
        receive(std::string("\033[") + c.text + "s");  // save cursor: parameters unused
        const std::vector<int16_t> parsed(emulator.parameters, emulator.parameters + emulator.parameterCount);
        EXPECT_EQ(parsed, c.values) << c.text;
    }
}

TEST_F(ParserTest, HostileParameterTextStaysWithinItsBounds) {
    // 39 bytes of text are kept, the rest ignored.
    const std::string longText(200, '7');
    receive("\033[" + longText + "q");
    EXPECT_EQ(text(1, 1, 43), "\x1b[" + std::string(39, '7') + "q ");

    // Twelve values are kept: a thirteenth 5 (blink) is ignored.
    std::string values;
    for (int i = 0; i < 12; ++i) values += "0;";
    receive("\033[" + values + "5mX");
    EXPECT_EQ(terminalWindow->attribute, 0x07);

    // Control characters and ESC inside a sequence are parameter text, and
    // act only when the sequence is shown.
    receive("\033[2J\033[1\033\r\nq");
    EXPECT_EQ(text(1, 1, 5), "\x1b[1\x1b ");
    EXPECT_EQ(charAt(1, 2), 'q');
    EXPECT_EQ(emulator.state, GROUND);
}

TEST_F(ParserTest, EscapeFollowedByAnUnknownByteShowsBoth) {
    receive("\033[2J\033\033[0n");
    // ESC ESC shows both, and "[0n" is then plain text.
    EXPECT_EQ(text(1, 1, 5), "\x1b\x1b[0n");
    EXPECT_EQ(replies(), "");
}

TEST_F(ParserTest, DoorwayModeSwitchedByTheHost) {
    receive("\033[=255h");
    EXPECT_TRUE(emulator.doorwayMode);
    EXPECT_EQ(rig.doorwayNotices, 1);

    // In Doorway mode NUL shows the next byte as a glyph.
    receive(std::string("\033[2J\0\r!", 7));
    EXPECT_EQ(text(1, 1, 2), "\r!");

    receive("\033[=255l");
    EXPECT_FALSE(emulator.doorwayMode);
    EXPECT_EQ(rig.doorwayNotices, 2);

    // Outside it NUL is dropped.
    receive(std::string("\033[2J\0\r!", 7));
    EXPECT_EQ(text(1, 1, 2), "! ");

    receive("\033[?255h\033c");  // '?' marks a private mode as '=' does; reset leaves the mode
    EXPECT_FALSE(emulator.doorwayMode);
    EXPECT_EQ(rig.doorwayNotices, 4);
}

TEST_F(ParserTest, FullResetPutsTheTerminalBack) {
    receive("\033[1;31;44m\033[?1h\033(0\033[5;10r\033[?6h\033[?7l\033H\033[=255h");
    ASSERT_TRUE(emulator.vt100Mode);
    ASSERT_NE(emulator.regionWindow, terminalWindow);
    receive("\033[2;2H\033c");
    EXPECT_EQ(terminalWindow->attribute, 0x0E);
    EXPECT_EQ(emulator.regionWindow, terminalWindow);
    EXPECT_EQ(emulator.addressWindow, terminalWindow);
    EXPECT_EQ(cursor(), "1,1");
    EXPECT_TRUE(screen->autoWrap);
    EXPECT_FALSE(emulator.vt100Mode);
    EXPECT_FALSE(emulator.applicationCursorKeys);
    EXPECT_FALSE(emulator.g0Graphics);
    EXPECT_FALSE(emulator.tabStopsDefined);
    EXPECT_FALSE(emulator.doorwayMode);
    receive("lqk");  // the standard set again
    EXPECT_EQ(text(1, 1, 3), "lqk");
}

TEST_F(ParserTest, Vt100ModeEnteredByItsSequences) {
    const char* entering[] = {"\033(B", "\033)B", "\033=", "\033>", "\033H", "\033Y  ", "\033Z", "\033[c",
                              "\033[?1h", "\033[?3l", "\033[?4h", "\033[?5l"};
    for (const char* sent : entering) {
        receive("\033c");
        ASSERT_FALSE(emulator.vt100Mode);
        receive(sent);
        EXPECT_TRUE(emulator.vt100Mode) << sent + 1;
    }
    receive("\033c\033[?6h\033[?7h\033[m\033[H");
    EXPECT_FALSE(emulator.vt100Mode);
}

TEST_F(ParserTest, ApplicationCursorKeys) {
    receive("\033[?1h");
    EXPECT_TRUE(emulator.applicationCursorKeys);
    receive("\033[?1l");
    EXPECT_FALSE(emulator.applicationCursorKeys);
}

}  // namespace
}  // namespace terminal::test
