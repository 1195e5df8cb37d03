/*
 * Exercises framed popup windows over the 80x25 display: frame and title layout, placement and
 * clamping, saving the screen beneath when shown and restoring it once when closed, nesting, and
 * plain screen-area saves. The fixture fills the display with dots in attribute 0x07 and copies
 * all of video memory. Any test can then check that closing put every cell back.
 */
#include <cstring>

#include "ui/popup.h"
#include "ui_test_support.h"

namespace ui {
namespace {

class PopupTest : public test::ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        screen = startScreen();
        fillScreen('.', 0x07);
        // The copy is taken after the fill, so screenUnchanged compares against the dotted display
        // and not the blank one startScreen leaves.
        std::memcpy(before, pc::video::memory(), sizeof before);
    }
    bool screenUnchanged() { return std::memcmp(before, pc::video::memory(), sizeof before) == 0; }

    Screen* screen = nullptr;
    // 80 columns by 25 rows, with a character byte and an attribute byte for each cell.
    uint8_t before[4000];
};

TEST_F(PopupTest, TitledWindowLayout) {
    const char* title = "Add a new modem service to dialing directory";
    FramedWindow* w = openFramedWindow(screen, POS_CENTRE, POS_CENTRE, 52, 10, 0x1F, title);
    // The frame adds two columns and four rows to the 52x10 client: border, title row, separator
    // row and border. Centring the 54x14 frame gives (80 - 54) / 2 + 1 = 14 and (25 - 14) / 2 + 1
    // = 6.
    EXPECT_EQ(w->outer, Rect(14, 6, 54, 14));
    EXPECT_EQ(w->rect(), Rect(15, 9, 52, 10));
    EXPECT_TRUE(w->framed);
    EXPECT_EQ(text(6, 14, 15), "\xDA\xC4");
    EXPECT_EQ(charAt(67, 6), 0xBF);
    EXPECT_EQ(text(7, 15 + 4, 15 + 4 + 43), title);  // centred: (52 - 44) / 2 = 4 blanks before
    EXPECT_EQ(charAt(14, 7), 0xB3);
    // Row 8 is the separator between title and client, checked at both frame columns and in the
    // middle.
    EXPECT_EQ(charAt(14, 8), 0xC3);
    EXPECT_EQ(charAt(40, 8), 0xC4);
    EXPECT_EQ(charAt(67, 8), 0xB4);
    EXPECT_EQ(text(9, 15, 66), std::string(52, ' '));
    // The bottom row is 6 + 14 - 1 = 19 and the right column is 14 + 54 - 1 = 67.
    EXPECT_EQ(charAt(14, 19), 0xC0);
    EXPECT_EQ(charAt(67, 19), 0xD9);
    EXPECT_EQ(attrAt(40, 12), 0x1F);
    // Column 13, just outside the frame, keeps the fixture's dot.
    EXPECT_EQ(charAt(13, 6), '.');
    closeFramedWindow(w);
    destroyWindow(w, true);
    EXPECT_TRUE(screenUnchanged());
}

TEST_F(PopupTest, SizesAndPlacement) {
    struct Case {
        int x, y, width, height;
        const char* title;
        Rect outer, client;
    } cases[] = {
        {POS_CENTRE, POS_CENTRE, 40, 3, nullptr, Rect(20, 11, 42, 5), Rect(21, 12, 40, 3)},
        {1, 5, 10, 3, nullptr, Rect(1, 4, 12, 5), Rect(2, 5, 10, 3)},
        {75, 22, 10, 3, nullptr, Rect(69, 21, 12, 5), Rect(70, 22, 10, 3)},
        {1, 1, 20, 30, nullptr, Rect(1, 1, 22, 25), Rect(2, 2, 20, 23)},
        {1, 1, 80, 3, "T", Rect(1, 1, 80, 7), Rect(2, 4, 78, 3)},
    };
    // The requested x and y place the client, and the frame is then pushed back onto the display.
    // With x 75 the 12 outer columns would end at 85, so the frame moves left to end at 80 (69 +
    // 12 - 1). A height of 30 is cut to 25 outer rows.
    for (const Case& c : cases) {
        FramedWindow* w = createFramedWindow(screen, c.x, c.y, c.width, c.height, 0, c.title);
        EXPECT_EQ(w->outer, c.outer) << c.x << "," << c.y;
        EXPECT_EQ(w->rect(), c.client) << c.x << "," << c.y;
        // Attribute 0 takes the screen's attribute.
        EXPECT_EQ(w->attribute, screen->attribute);
        closeFramedWindow(w);
        destroyWindow(w, true);
    }
    // A 60-character title is wider than the requested 40 columns, so the client widens to 62
    // columns, the title plus two, while the height stays 3.
    std::string sixty(60, 'T');
    FramedWindow* wide = createFramedWindow(screen, 1, 1, 40, 3, 0, sixty.c_str());
    EXPECT_EQ(wide->width, 62);
    EXPECT_EQ(wide->height, 3);
    destroyWindow(wide, true);
    EXPECT_TRUE(screenUnchanged());  // never shown: nothing drawn
}

TEST_F(PopupTest, ShowingTwiceSavesOnceAndClosingTwiceRestoresOnce) {
    FramedWindow* w = createFramedWindow(screen, 10, 10, 10, 3, 0x70, nullptr);
    showFramedWindow(w);
    writeText(w, "inside", 1, 1, 0);
    showFramedWindow(w);  // no second save of the drawn window
    EXPECT_EQ(text(10, 10, 15), "inside");
    closeFramedWindow(w);
    EXPECT_TRUE(screenUnchanged());
    // This text is written straight to the screen after the first close, and the second close must
    // leave it alone.
    writeText(screen, "later", 10, 10, 0);
    closeFramedWindow(w);
    EXPECT_EQ(text(10, 10, 14), "later");
    destroyWindow(w, true);
}

TEST_F(PopupTest, NestedPopupsCloseInReverseOrder) {
    FramedWindow* a = openFramedWindow(screen, 5, 5, 20, 5, 0x1F, "A");
    FramedWindow* b = openFramedWindow(screen, 10, 7, 20, 5, 0x2F, "B");
    closeFramedWindow(b);
    // After b closes, a's frame is still on the display, and closing a afterwards brings back the
    // fixture's screen.
    EXPECT_EQ(charAt(4, 4), 0xDA);
    closeFramedWindow(a);
    EXPECT_TRUE(screenUnchanged());
    destroyWindow(b, true);
    destroyWindow(a, true);
}

TEST_F(PopupTest, ScreenSaveRestoresDiscardsAndKeepsToTheDisplay) {
    // The area reaches past column 80 and row 25, so only its on-display part, columns 78..80 of
    // rows 24..25, is saved and restored.
    ScreenSave save = saveScreenArea(screen, Rect(78, 24, 5, 4));
    fillScreen('x', 0x70);
    restoreScreenArea(save);
    EXPECT_TRUE(save.released);
    EXPECT_EQ(charAt(78, 24), '.');
    EXPECT_EQ(charAt(80, 25), '.');
    // Column 77 was outside the saved area, so it keeps the later fill.
    EXPECT_EQ(charAt(77, 24), 'x');
    restoreScreenArea(save);  // released: nothing more

    ScreenSave other = saveScreenArea(screen, Rect(1, 1, 3, 1));
    // Discarding releases the save without drawing it, so the restore that follows leaves the 'x'
    // fill in place.
    discardScreenArea(other);
    EXPECT_TRUE(other.released);
    restoreScreenArea(other);
    EXPECT_EQ(charAt(1, 1), 'x');
}

}  // namespace
}  // namespace ui
