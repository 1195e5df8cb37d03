/*
 * Builds menus over generated item texts on a screen filled with '.' in attribute 0x07, drives
 * them with scripted keys, and checks layout sizes, scrolling, the selection bar and first-letter
 * search. It also covers ending keys and the string-based helpers. createMenu draws nothing;
 * showMenu or runMenu draws, and destroyMenu must leave the screen as SetUp saved it. Items owns
 * the texts and the nullptr-ended pointer array a menu reads, so it must outlive the menu. The
 * initial item passed to createMenu is 1-based, while menu.current is 0-based.
 */
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "pc/speaker.h"
#include "ui/heap.h"
#include "ui/menu.h"
#include "ui_test_support.h"

namespace ui {
namespace {

using test::ScriptedKeys;

// Item texts kept alive for a menu: "Item 1", "Item 2", ... or given texts.
struct Items {
    // Pads each text with letters up to width, each being 'a' plus the current length mod 26:
    // "Item 1" grows by 'g', 'h' and so on, so Items(5, 100) gives five 100-character texts.
    explicit Items(int count, int width = 0) {
        for (int i = 1; i <= count; ++i) {
            std::string text = "Item " + std::to_string(i);
            while (static_cast<int>(text.size()) < width) text += static_cast<char>('a' + text.size() % 26);
            texts.push_back(text);
        }
        point();
    }
    Items(std::initializer_list<const char*> given) : texts(given.begin(), given.end()) { point(); }
    // The pointers refer into the strings, so this runs once the texts are complete; a later
    // change to a string needs its pointer refreshed, as the Zulu case does.
    void point() {
        for (const std::string& t : texts) pointers.push_back(t.c_str());
        pointers.push_back(nullptr);
    }
    const char* const* array() const { return pointers.data(); }

    std::vector<std::string> texts;
    std::vector<const char*> pointers;
};

// Records each frequency passed to toneOn so a case can count the tones a call makes; toneOff is
// ignored.
struct ToneLog : pc::ToneSink {
    std::vector<uint32_t> tones;
    void toneOn(uint32_t hertz) override { tones.push_back(hertz); }
    void toneOff() override {}
};

class MenuTest : public test::ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        screen = startScreen();
        fillScreen('.', 0x07);
        // 80 columns by 25 rows of two bytes each: the whole screen.
        std::memcpy(before, pc::video::memory(), sizeof before);
    }
    bool screenUnchanged() { return std::memcmp(before, pc::video::memory(), sizeof before) == 0; }
    // The trimmed text of a list row (1-based) as shown now.
    std::string listRow(const Menu& menu, int row) {
        std::string s = text(menu.list->y + row - 1, menu.list->x, menu.list->x + menu.list->width - 1);
        // find_last_not_of gives npos on an all-blank row, and npos + 1 wraps to 0, so such a row
        // comes back empty.
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    // The list row holding the selection bar (0 when none).
    int barRow(const Menu& menu) {
        int found = 0;
        for (int row = 1; row <= menu.list->height; ++row)
            if (attrAt(menu.list->x, menu.list->y + row - 1) == 0x03) found = found ? -1 : row;
        return found;
    }

    Screen* screen = nullptr;
    uint8_t before[4000];
};

TEST_F(MenuTest, LayoutWithAndWithoutScrollBarsAndTitles) {
    struct Case {
        const char* name;
        int count, itemWidth;
        const char* title;
        int width, maxRows;
        int listWidth, listRows, frameWidth, frameRows;
        int verticalSteps, horizontalSteps;  // 0: no bar
    } cases[] = {
        {"six items", 6, 0, nullptr, 0, 0, 6, 6, 8, 8, 0, 0},
        {"six items, titled", 6, 0, "Pick", 0, 0, 6, 6, 8, 10, 0, 0},
        {"thirty titled", 30, 0, "Pick", 0, 0, 7, 20, 11, 24, 11, 0},
        {"thirty untitled", 30, 0, "", 0, 0, 7, 22, 11, 24, 9, 0},
        {"row limit and wide", 8, 0, nullptr, 20, 5, 20, 5, 24, 7, 4, 0},
        {"too wide", 5, 100, nullptr, 0, 0, 78, 5, 80, 8, 0, 23},
        {"too wide and long", 30, 100, nullptr, 0, 0, 76, 21, 80, 24, 10, 25},
        {"too wide fills the rows", 22, 100, nullptr, 0, 0, 76, 21, 80, 24, 2, 25},
        {"narrower than asked", 3, 30, nullptr, 10, 0, 10, 3, 12, 6, 0, 21},
    };
    // A title adds two frame rows, so six items need a frame of 10 rather than 8. With 30 items
    // the frame stops at 24 rows, leaving 20 list rows with a title and 22 without. Steps are the
    // hidden items or columns plus one: 30 items in 20 rows give 11, and 100-column texts in a
    // 78-wide list give 23.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Items items(c.count, c.itemWidth);
        Menu menu;
        createMenu(screen, items.array(), c.title, 1, POS_CENTRE, POS_CENTRE, c.width, c.maxRows, 0, &menu);
        EXPECT_EQ(menu.count, c.count);
        EXPECT_EQ(menu.list->width, c.listWidth);
        EXPECT_EQ(menu.list->height, c.listRows);
        EXPECT_EQ(menu.frame->outer.width, c.frameWidth);
        EXPECT_EQ(menu.frame->outer.height, c.frameRows);
        EXPECT_EQ(menu.vertical ? menu.vertical->steps : 0, c.verticalSteps);
        EXPECT_EQ(menu.horizontal ? menu.horizontal->steps : 0, c.horizontalSteps);
        EXPECT_EQ(menu.list->attribute, 0x30);  // the menu colour
        EXPECT_TRUE(screenUnchanged());         // nothing drawn yet
        destroyMenu(&menu);
    }
}

TEST_F(MenuTest, ShowingDrawsTheItemsTheBarAndTheScrollBars) {
    Items items(30);
    Menu menu;
    createMenu(screen, items.array(), "Pick", 16, 3, 2, 0, 0, 0x1E, &menu);
    showMenu(&menu);
    // Outer frame at column 2, row 1; title, separator, then the list.
    EXPECT_EQ(menu.list->rect(), Rect(3, 4, 7, 20));
    EXPECT_EQ(text(2, 3, 11), "  Pick   ");
    // Item 16 is current and centred: the view starts at item 6.
    EXPECT_EQ(menu.firstVisible(), 5);
    EXPECT_EQ(listRow(menu, 1), "Item 6");
    EXPECT_EQ(listRow(menu, 11), "Item 16");
    EXPECT_EQ(attrAt(3, 14), 0x61);  // the bar, reversed and steady, across the whole row
    EXPECT_EQ(attrAt(9, 14), 0x61);
    EXPECT_EQ(attrAt(3, 13), 0x1E);
    // The vertical bar one column after the list's right neighbour.
    EXPECT_EQ(charAt(11, 4), 0x1E);
    EXPECT_EQ(charAt(11, 23), 0x1F);
    // scrollBarThumb gives the thumb's 1-based position along the bar, hence the - 1 when turning
    // it into a row.
    EXPECT_EQ(charAt(11, 4 + scrollBarThumb(menu.vertical) - 1), 0x04);
    EXPECT_EQ(charAt(10, 10), ' ');
    destroyMenu(&menu);
    EXPECT_TRUE(screenUnchanged());
}

// Runs a menu over `count` items with the keys; the result and the menu's
// state before it is destroyed.
struct RunCase {
    const char* name;
    int count;
    const char* title;
    // initial is 1-based; current and first are the 0-based current and first visible items
    // expected after the run. Initial 0 and 99 are clamped to the first and last item.
    int initial;
    std::vector<uint16_t> keys;
    int current, first;
};

TEST_F(MenuTest, MovingTheBar) {
    using namespace test;
    const uint16_t enter = BIOS_ENTER;
    // Without a bar, Up and Down wrap and PgDn and PgUp jump to the last and first item. With 20
    // rows, a page moves the view and the current item by the same amount, cut short at the ends.
    // From index 25 with the view at 20, PgDn can move the view only 10, to 30, so the current
    // item goes to 35.
    std::vector<RunCase> cases = {
        {"initial 0 is the first", 6, nullptr, 0, {enter}, 0, 0},
        {"initial past the end is the last", 6, nullptr, 99, {enter}, 5, 0},
        {"up wraps without a bar", 6, nullptr, 1, {BIOS_UP, enter}, 5, 0},
        {"down wraps without a bar", 6, nullptr, 6, {BIOS_DOWN, enter}, 0, 0},
        {"pgdn without a bar", 6, nullptr, 2, {BIOS_PGDN, enter}, 5, 0},
        {"pgup without a bar", 6, nullptr, 5, {BIOS_PGUP, enter}, 0, 0},
        {"down to the last row stays in view", 30, "T", 1, std::vector<uint16_t>(19, BIOS_DOWN), 19, 0},
        {"down on the last row scrolls", 30, "T", 1, std::vector<uint16_t>(20, BIOS_DOWN), 20, 1},
        {"down on the last item does nothing", 30, "T", 30, {BIOS_DOWN, enter}, 29, 10},
        {"up on the first item does nothing", 30, "T", 1, {BIOS_UP, enter}, 0, 0},
        {"up on the first row scrolls", 30, "T", 16, std::vector<uint16_t>(11, BIOS_UP), 4, 4},
        {"end", 30, "T", 1, {BIOS_END, enter}, 29, 10},
        {"end then home", 30, "T", 1, {BIOS_END, BIOS_HOME, enter}, 0, 0},
        {"pgdn within the last page", 30, "T", 1, {BIOS_PGDN, enter}, 10, 10},
        {"pgdn at the last page", 30, "T", 1, {BIOS_PGDN, BIOS_PGDN, enter}, 29, 10},
        {"pgdn on the last item", 30, "T", 30, {BIOS_PGDN, enter}, 29, 10},
        {"pgup within the first page", 30, "T", 30, {BIOS_PGUP, enter}, 19, 0},
        {"pgup at the top", 30, "T", 30, {BIOS_PGUP, BIOS_PGUP, enter}, 0, 0},
        {"pgdn by whole pages", 50, "T", 6, {BIOS_PGDN, enter}, 25, 20},
        {"pgdn whole page then the rest", 50, "T", 6, {BIOS_PGDN, BIOS_PGDN, enter}, 35, 30},
        {"pgup by a whole page", 50, "T", 50, {BIOS_PGUP, enter}, 29, 10},
    };
    for (RunCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each run must end with Enter; cases made of a long run of Down or Up get one appended
        // here.
        if (c.keys.back() != enter) c.keys.push_back(enter);
        Items items(c.count);
        Menu menu;
        createMenu(screen, items.array(), c.title, c.initial, POS_CENTRE, 1, 0, 0, 0, &menu);
        ScriptedKeys keys(c.keys);
        EXPECT_EQ(runMenu(&menu), KEY_ENTER);
        EXPECT_EQ(keys.overrun, 0);
        EXPECT_EQ(menu.current, c.current);
        EXPECT_EQ(menu.firstVisible(), c.first);
        // What is shown agrees with the state: the rows from the first
        // visible item, the bar on the current one, the thumb in place.
        EXPECT_EQ(listRow(menu, 1), items.texts[c.first]);
        EXPECT_EQ(listRow(menu, menu.list->height), items.texts[c.first + menu.list->height - 1]);
        // The bar sits current - first + 1 rows down the list; 0 or -1 from barRow would mean no
        // bar or two.
        EXPECT_EQ(barRow(menu), c.current - c.first + 1);
        if (menu.vertical) {
            Window* bar = menu.vertical->bar;
            EXPECT_EQ(charAt(bar->x, bar->y + scrollBarThumb(menu.vertical) - 1), 0x04);
        }
        destroyMenu(&menu);
        EXPECT_TRUE(screenUnchanged());
    }
}

TEST_F(MenuTest, ScrollingByOneRowMovesTheRows) {
    Items items(30);
    Menu menu;
    createMenu(screen, items.array(), "T", 20, POS_CENTRE, 1, 0, 0, 0, &menu);
    ScriptedKeys keys(std::vector<uint16_t>(12, test::BIOS_DOWN));
    runMenu(&menu);
    ASSERT_EQ(keys.screens.size(), 13u);
    // Item 20 was current with the view from item 10; each Down past item
    // 29 moves the rows up one.
    const int top = menu.list->y, left = menu.list->x, right = left + 6;
    EXPECT_EQ(keys.row(0, top, left, right), "Item 10");
    EXPECT_EQ(keys.row(9, top, left, right), "Item 10");
    EXPECT_EQ(keys.row(10, top, left, right), "Item 11");
    EXPECT_EQ(keys.row(12, top, left, right), "Item 11");  // on the last item: no move
    destroyMenu(&menu);
}

TEST_F(MenuTest, FirstLetterSearchWrapsAround) {
    struct Case {
        std::vector<uint16_t> keys;
        int current;
    } cases[] = {
        {{'b'}, 1},
        {{'b', 'B'}, 2},
        {{'b', 'B', 'b'}, 1},
        {{'z'}, 0},
        {{'a'}, 0},
    };
    Items items{"Alpha", "beta", "Bravo"};
    // Search starts after the current item, ignores case and wraps. From Alpha, b finds beta, B
    // then Bravo, and b again wraps to beta. A letter with no match, or one matching only the
    // current item, leaves the bar in place.
    for (const Case& c : cases) {
        Menu menu;
        createMenu(screen, items.array(), nullptr, 1, 5, 5, 0, 0, 0, &menu);
        std::vector<uint16_t> script = c.keys;
        script.push_back(test::BIOS_ENTER);
        ScriptedKeys keys(script);
        EXPECT_EQ(runMenu(&menu), KEY_ENTER);
        EXPECT_EQ(menu.current, c.current) << c.keys.size();
        EXPECT_EQ(barRow(menu), c.current + 1);
        destroyMenu(&menu);
    }
}

TEST_F(MenuTest, FirstLetterSearchBringsTheItemIntoView) {
    Items items(40);
    items.texts[34] = "Zulu";
    // Assigning to the string may move its characters, so this entry's pointer is refreshed.
    items.pointers[34] = items.texts[34].c_str();
    Menu menu;
    createMenu(screen, items.array(), "T", 1, POS_CENTRE, 1, 0, 0, 0, &menu);
    ScriptedKeys keys({'z', test::BIOS_ENTER});
    runMenu(&menu);
    EXPECT_EQ(menu.current, 34);
    EXPECT_EQ(menu.firstVisible(), 20);  // the last view position: 40 - 20
    // The bar is on list row 34 - 20 + 1 = 15.
    EXPECT_EQ(barRow(menu), 15);
    destroyMenu(&menu);
}

TEST_F(MenuTest, HorizontalScrolling) {
    struct Case {
        std::vector<uint16_t> keys;
        int hidden;
    } cases[] = {
        {{test::BIOS_LEFT}, 0},
        {{test::BIOS_RIGHT}, 1},
        {{test::BIOS_CTRL_RIGHT}, 12},  // 78 x 0.15 = 11.7
        {{test::BIOS_CTRL_RIGHT, test::BIOS_CTRL_RIGHT}, 22},
        {{test::BIOS_CTRL_RIGHT, test::BIOS_CTRL_RIGHT, test::BIOS_CTRL_LEFT}, 10},
        {{test::BIOS_RIGHT, test::BIOS_CTRL_LEFT}, 0},
    };
    Items items(5, 100);
    // The list is 78 wide over 100-column texts, so at most 22 columns can be hidden. The second
    // Ctrl-Right stops at 22 instead of 24, and Ctrl-Left from 22 goes back 12 to 10. Left at 0
    // and Ctrl-Left from 1 both stop at 0.
    for (const Case& c : cases) {
        Menu menu;
        createMenu(screen, items.array(), nullptr, 2, POS_CENTRE, 1, 0, 0, 0, &menu);
        std::vector<uint16_t> script = c.keys;
        script.push_back(test::BIOS_ESC);
        ScriptedKeys keys(script);
        EXPECT_EQ(runMenu(&menu), KEY_ESC);
        EXPECT_EQ(menu.hiddenColumns(), c.hidden);
        for (int row = 1; row <= 5; ++row)
            EXPECT_EQ(listRow(menu, row), items.texts[row - 1].substr(c.hidden, 78)) << row;
        EXPECT_EQ(barRow(menu), 2);
        Window* bar = menu.horizontal->bar;
        EXPECT_EQ(charAt(bar->x + scrollBarThumb(menu.horizontal) - 1, bar->y), 0x04);
        destroyMenu(&menu);
    }
}

TEST_F(MenuTest, EndingKeys) {
    Items items(6);
    Menu menu;
    createMenu(screen, items.array(), nullptr, 3, 5, 5, 0, 0, 0, &menu);
    // 256 plus Alt-R's scan code 0x13, the same rule makeKeyCode applies.
    bitsetElement(menu.exitKeys, 256 + 0x13) = true;  // Alt-R
    bitsetElement(menu.exitKeys, 'x') = true;         // printable keys never end a menu
    {
        // x is ignored, F2 is not an exit key here, Down moves from index 2 to 3, and Alt-R ends
        // the run on that item.
        ScriptedKeys keys({'x', test::BIOS_F2, test::BIOS_DOWN, test::BIOS_ALT_R});
        EXPECT_EQ(runMenu(&menu), 256 + 0x13);
        EXPECT_EQ(menu.current, 3);
    }
    // Run again with another accept key: Enter then asks onEnter.
    struct CountingMenu : Menu {
        int enters = 0;
        void onEnter(bool& done) override { done = ++enters == 2; }
    } counting;
    createMenu(screen, items.array(), nullptr, 1, 5, 5, 0, 0, 0, &counting);
    // With acceptKey set to F2, Enter no longer ends the menu by itself but calls onEnter, which
    // sets done only on its second call; the Down in between leaves index 1 current.
    counting.acceptKey = KEY_F2;
    ScriptedKeys more({test::BIOS_ENTER, test::BIOS_DOWN, test::BIOS_ENTER});
    EXPECT_EQ(runMenu(&counting), KEY_ENTER);
    EXPECT_EQ(counting.enters, 2);
    EXPECT_EQ(counting.current, 1);
    destroyMenu(&counting);
    destroyMenu(&menu);
    EXPECT_TRUE(screenUnchanged());
}

TEST_F(MenuTest, RunningPutsTheCursorBack) {
    setCursor(screen, 30, 12);
    setCursorVisible(screen, true, false);
    Items items(3);
    Menu menu;
    createMenu(screen, items.array(), nullptr, 1, 5, 5, 0, 0, 0, &menu);
    ScriptedKeys keys({test::BIOS_ESC});
    runMenu(&menu);
    destroyMenu(&menu);
    // runMenu puts back the cursor position and visibility that the caller set.
    EXPECT_EQ(cursor(), "30,12");
    EXPECT_TRUE(screen->cursorVisible);
}

TEST_F(MenuTest, AnEmptyListShowsAMessageBox) {
    // A list whose only text is empty counts as no items; runMenu then shows a message, one key
    // dismisses it, and the result is KEY_ESC.
    Items empty{""};
    Menu menu;
    createMenu(screen, empty.array(), "T", 1, POS_CENTRE, POS_CENTRE, 0, 0, 0, &menu);
    ScriptedKeys keys({test::typed(' ')});
    EXPECT_EQ(runMenu(&menu), KEY_ESC);
    ASSERT_EQ(keys.screens.size(), 1u);
    EXPECT_NE(keys.row(0, 12).find("no menu selections"), std::string::npos);
    destroyMenu(&menu);
    EXPECT_TRUE(screenUnchanged());
}

TEST_F(MenuTest, MenuFromString) {
    struct Case {
        std::vector<uint16_t> keys;
        int result;
    } cases[] = {
        {{test::BIOS_ESC}, 0},
        {{test::BIOS_DOWN, test::BIOS_ENTER}, 2},
        {{test::BIOS_UP, test::BIOS_ENTER}, 3},
        {{'t', 't', test::BIOS_ENTER}, 3},
    };
    for (const Case& c : cases) {
        ScriptedKeys keys(c.keys);
        // selection is 1-based both ways: it gives the initial item and receives the chosen one,
        // or 0 after Esc. Up from the first item wraps to Three, and t twice goes to Two and then
        // Three.
        int selection = 1;
        EXPECT_EQ(menuFromString(selection, "One|Two|Three", nullptr, POS_CENTRE, POS_CENTRE, 0, 0, 0, screen),
                  c.result);
        EXPECT_EQ(selection, c.result);
        ASSERT_FALSE(keys.screens.empty());
        // Centred, the items fill rows 12 to 14 at columns 38 to 42, with shorter texts padded by
        // blanks.
        EXPECT_EQ(keys.row(0, 12, 38, 42), "One  ");
        EXPECT_EQ(keys.row(0, 14, 38, 42), "Three");
        EXPECT_TRUE(screenUnchanged());
    }
    int selection = 3;  // the initial item
    ScriptedKeys keys({test::BIOS_ENTER});
    // With a title and starting on item 3, Enter returns 3.
    EXPECT_EQ(menuFromString(selection, "One|Two|Three", "Numbers", POS_CENTRE, POS_CENTRE, 0, 0, 0, screen), 3);
}

TEST_F(MenuTest, RecolouringCoversTheFrame) {
    Items items(4);
    Menu menu;
    createMenu(screen, items.array(), "Title", 1, 10, 5, 0, 0, 0, &menu);
    showMenu(&menu);
    recolourMenu(&menu, 0x4F);
    const Rect outer = menu.frame->outer;
    // Every cell inside the outer frame, border and title included, takes the new attribute; every
    // other cell keeps the 0x07 fill.
    for (int row = 1; row <= 25; ++row)
        for (int column = 1; column <= 80; ++column) {
            bool inside = column >= outer.x && column < outer.x + outer.width && row >= outer.y &&
                          row < outer.y + outer.height;
            ASSERT_EQ(attrAt(column, row), inside ? 0x4F : 0x07) << column << "," << row;
        }
    destroyMenu(&menu);
    EXPECT_TRUE(screenUnchanged());
}

TEST_F(MenuTest, SplittingAndCountingItems) {
    struct Case {
        const char* text;
        std::vector<std::string> pieces;
        int count;
    } cases[] = {
        {"One|Two|Three", {"One", "Two", "Three"}, 3},
        {"Single", {"Single"}, 1},
        {"", {""}, 0},
        {"A||B", {"A", "", "B"}, 1},
        {"A|", {"A", ""}, 1},
    };
    // Splitting keeps empty pieces, but countItems stops at the first empty text: "A||B" splits
    // into three pieces yet counts 1, and "" counts 0.
    for (const Case& c : cases) {
        char** items = splitItems(c.text);
        std::vector<std::string> pieces;
        for (char** p = items; *p; ++p) pieces.emplace_back(*p);
        EXPECT_EQ(pieces, c.pieces) << c.text;
        EXPECT_EQ(countItems(items), c.count) << c.text;
        // splitItems allocates the array from the toolkit heap, so it is released with heapFree.
        heapFree(items);
    }
}

TEST_F(MenuTest, CountingANullListBeepsOnce) {
    ToneLog log;
    pc::setToneSink(&log);
    const char* none[] = {nullptr};
    // A null list and a list with no texts each make two toneOn calls; a list that starts with an
    // empty text makes none.
    EXPECT_EQ(countItems(nullptr), 0);
    EXPECT_EQ(log.tones.size(), 2u);
    EXPECT_EQ(countItems(none), 0);
    EXPECT_EQ(log.tones.size(), 4u);
    const char* empty[] = {"", nullptr};
    EXPECT_EQ(countItems(empty), 0);
    EXPECT_EQ(log.tones.size(), 4u);
    // The sink is unset before log goes out of scope.
    pc::setToneSink(nullptr);
}

TEST_F(MenuTest, RunningOutOfMemoryForItemsIsFatal) {
    // EXPECT_EXIT runs the block in a child process and matches its stderr, hence the dup2. After
    // failAllocationsFrom(1), splitItems cannot allocate and ends the process with code 255 and
    // the fatal message.
    EXPECT_EXIT(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO);  // the message, where the death test reads it
            failAllocationsFrom(1);
            splitItems("One|Two");
        },
        ::testing::ExitedWithCode(255), "Fatal Error Encountered:  \"no mem for menu\"");
}

}  // namespace
}  // namespace ui
