// Menu items: splitting a "|"-separated text into items, counting them, and
// the one-call menus over an item array or such a text.
#include <cstring>

#include "ui/heap.h"
#include "ui/menu.h"
#include "ui/shell.h"
#include "ui/status.h"

namespace ui {

// Builds the whole result in one heap block: a pointer array of pieces+1 slots (the last null)
// followed by a copy of the text, with each "|" in the copy overwritten by a terminator. For
// example, "Open|Save" gives 2 pieces and the array {"Open", "Save", null}. A null text is treated
// as empty and gives one empty item, and "a||b" gives an empty middle item. One heapFree releases
// everything. Out of memory is fatal.
char** splitItems(const char* text) {
    if (!text) text = "";
    const size_t length = std::strlen(text);
    size_t pieces = 1;
    for (const char* p = text; *p; ++p)
        if (*p == '|') ++pieces;
    auto* items = static_cast<char**>(heapAllocate((pieces + 1) * sizeof(char*) + length + 1));
    if (!items) fatalError("no mem for menu");
    char* copy = reinterpret_cast<char*>(items + pieces + 1);
    std::memcpy(copy, text, length + 1);
    size_t next = 0;
    items[next++] = copy;
    for (char* p = copy; *p; ++p) {
        if (*p != '|') continue;
        *p = 0;
        items[next++] = p + 1;
    }
    items[next] = nullptr;
    return items;
}

uint16_t countItems(const char* const* items) {
    // A missing list, or one with no first pointer, beeps. A first item that is an empty string
    // returns 0 without a beep.
    if (!items || !items[0]) {
        beep(1);
        return 0;
    }
    uint16_t count = 0;
    while (count < MENU_MOST_ITEMS && items[count] && items[count][0]) ++count;
    return count;
}

int menuFromItems(int& selection, const char* const* items, const char* title, int x, int y, int width,
                  int maxRows, uint16_t attribute, Window* parent) {
    Menu menu;
    createMenu(parent, items, title, selection, x, y, width, maxRows, attribute, &menu);
    KeyCode key = runMenu(&menu);
    destroyMenu(&menu);
    // Esc gives 0. Any other key that ends the menu gives the current item's 1-based number, which
    // is also written back into the caller's selection.
    selection = key == KEY_ESC ? 0 : menu.current + 1;
    return selection;
}

int menuFromString(int& selection, const char* text, const char* title, int x, int y, int width, int maxRows,
                   uint16_t attribute, Window* parent) {
    char** items = splitItems(text);
    int choice = menuFromItems(selection, items, title, x, y, width, maxRows, attribute, parent);
    // One heapFree is enough, because splitItems put the pointers and the text in a single block.
    heapFree(items);
    return choice;
}

}  // namespace ui
