// Menus: the toolkit's pick list. A framed pop-up holds one text item per
// row and a highlighted selection bar that the user moves with the cursor
// keys or by typing an item's first letter; Enter, Esc or one of the
// caller's exit keys leaves it. When the items do not fit, scroll bars
// appear and the list scrolls.
#pragma once
#include <cstdint>

#include "ui/containers.h"
#include "ui/keyboard.h"
#include "ui/popup.h"
#include "ui/scrolling.h"

namespace ui {

// drawItem's index for the highlighted item.
constexpr int MENU_CURRENT_ITEM = 32767;
// Most items a menu holds (indexes stay below MENU_CURRENT_ITEM).
constexpr uint16_t MENU_MOST_ITEMS = 32767;

class Menu {
public:
    Menu() = default;
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    // Draws one item in its row: normal, or as the selection bar.
    virtual void drawItem(int index, bool normal);
    // Enter when it is not the accept key; the default ends the menu.
    virtual void onEnter(bool& done);
    virtual ~Menu() = default;

    FramedWindow* frame = nullptr;      // the pop-up
    Window* list = nullptr;             // the rows of items, inside the frame
    ScrollBar* vertical = nullptr;      // position: the first visible item
    ScrollBar* horizontal = nullptr;    // position: leading characters hidden
    uint16_t current = 0;               // the highlighted item, 0-based
    const char* const* items = nullptr; // not owned
    uint16_t count = 0;
    bool drawn = false;
    KeyCode acceptKey = KEY_ENTER;
    BitSet exitKeys;  // further keys that end the menu

    // The index of the item on the list's first row.
    int firstVisible() const { return vertical ? vertical->position : 0; }
    // Leading characters of every item scrolled off to the left.
    int hiddenColumns() const { return horizontal ? horizontal->position : 0; }
};

// Lays the menu out and creates its frame, list window and scroll bars;
// nothing is drawn yet. `initial` is 1-based (0 or less: the first item),
// width 0 takes the widest item, maxRows 0 sets no limit, attribute 0 takes
// the parent's menu colour. x and y place the area inside the frame as for
// a FramedWindow (POS_CENTRE and POS_NEAR_CURSOR included).
void createMenu(Window* parent, const char* const* items, const char* title, int initial, int x, int y,
                int width, int maxRows, uint16_t attribute, Menu* menu);
// Shows the frame; the first time also the items and scroll bars.
void showMenu(Menu* menu);
// Runs the key loop; the key that ended it (`current` tells the item).
// With no items, the message box "no menu selections" and Esc.
KeyCode runMenu(Menu* menu);
// Closes the pop-up (the screen beneath comes back) and frees its windows
// and scroll bars; the exit keys stay with the owner.
void destroyMenu(Menu* menu);
// Rewrites the attribute of every cell of the frame, border included.
void recolourMenu(Menu* menu, uint16_t attribute);

// Creates, runs and destroys a menu over the items. `selection` comes in as
// the 1-based item to highlight and goes out as the result: the chosen
// item, 1-based, or 0 when the menu ended with Esc.
int menuFromItems(int& selection, const char* const* items, const char* title, int x, int y, int width,
                  int maxRows, uint16_t attribute, Window* parent);
// The same over one text with the items separated by "|".
int menuFromString(int& selection, const char* text, const char* title, int x, int y, int width, int maxRows,
                   uint16_t attribute, Window* parent);

// One block: the item pointers (the last one null) followed by a copy of
// the text with each "|" turned into the end of an item. Free it with
// heapFree. Out of memory is fatal.
char** splitItems(const char* text);
// Items up to the first null pointer or empty text (at most
// MENU_MOST_ITEMS); one beep when the array or its first entry is null.
uint16_t countItems(const char* const* items);

}  // namespace ui
