// Menus on the screen: showing them and the key loop that moves the
// selection bar, scrolls the list and ends the menu.
#include <cctype>

#include "ui/menu.h"
#include "ui/status.h"

namespace ui {

namespace {

int lastFirstVisible(const Menu* menu) { return menu->vertical ? menu->vertical->steps - 1 : 0; }

int lastHiddenColumns(const Menu* menu) { return menu->horizontal ? menu->horizontal->steps - 1 : 0; }

int heldWithin(int value, int last) { return value < 0 ? 0 : (value > last ? last : value); }

// Every visible item, the current one as the selection bar.
void drawVisible(Menu* menu) {
    const int first = menu->firstVisible();
    for (int i = first; i < first + menu->list->height && i < menu->count; ++i) menu->drawItem(i, i != menu->current);
}

// Makes `to` the current item with the view starting at `first` (held in
// range): a moved view redraws every visible row, otherwise only the old
// and the new current item are drawn.
void moveTo(Menu* menu, int to, int first) {
    first = heldWithin(first, lastFirstVisible(menu));
    const int old = menu->current;
    menu->current = static_cast<uint16_t>(to);
    if (first != menu->firstVisible()) {
        setScrollBarPosition(menu->vertical, static_cast<uint16_t>(first));
        drawVisible(menu);
    } else {
        menu->drawItem(old, true);
        menu->drawItem(to, false);
    }
}

// The current item in the middle of the view, as far as the list allows.
int centredFirst(const Menu* menu, int item) { return item - menu->list->height / 2; }

void shiftColumns(Menu* menu, int delta) {
    if (!menu->horizontal) return;
    int hidden = heldWithin(menu->hiddenColumns() + delta, lastHiddenColumns(menu));
    if (hidden == menu->hiddenColumns()) return;
    setScrollBarPosition(menu->horizontal, static_cast<uint16_t>(hidden));
    drawVisible(menu);
}

// The next item after the current one, wrapping around, whose first
// character is the key's (case ignored).
void searchFirstLetter(Menu* menu, KeyCode key) {
    const int count = menu->count;
    const int wanted = std::toupper(key);
    for (int step = 1; step < count; ++step) {
        int i = (menu->current + step) % count;
        if (std::toupper(static_cast<unsigned char>(menu->items[i][0])) == wanted) {
            moveTo(menu, i, centredFirst(menu, i));
            return;
        }
    }
}

void moveUp(Menu* menu) {
    if (menu->current == 0) {
        if (!menu->vertical) moveTo(menu, menu->count - 1, 0);
        return;
    }
    const int first = menu->firstVisible();
    if (menu->vertical && menu->current == first) {
        scrollWindowDown(menu->list, 1);
        setScrollBarPosition(menu->vertical, static_cast<uint16_t>(first - 1));
    }
    moveTo(menu, menu->current - 1, menu->firstVisible());
}

void moveDown(Menu* menu) {
    if (menu->current == menu->count - 1) {
        if (!menu->vertical) moveTo(menu, 0, 0);
        return;
    }
    const int first = menu->firstVisible();
    if (menu->vertical && menu->current == first + menu->list->height - 1) {
        scrollWindowUp(menu->list, 1);
        setScrollBarPosition(menu->vertical, static_cast<uint16_t>(first + 1));
    }
    moveTo(menu, menu->current + 1, menu->firstVisible());
}

// A page up, the current item keeping its row while whole pages remain.
void pageUp(Menu* menu) {
    const int current = menu->current, first = menu->firstVisible(), page = menu->list->height;
    if (current == 0) return;
    if (!menu->vertical || first == 0) moveTo(menu, 0, 0);
    else if (first >= page) moveTo(menu, current - page, first - page);
    else moveTo(menu, current - first, 0);
}

void pageDown(Menu* menu) {
    const int current = menu->current, first = menu->firstVisible(), page = menu->list->height;
    const int last = lastFirstVisible(menu);
    if (current == menu->count - 1) return;
    if (!menu->vertical || first == last) moveTo(menu, menu->count - 1, last);
    else if (first + page <= last) moveTo(menu, current + page, first + page);
    else moveTo(menu, current + last - first, last);
}

// Reads keys until one ends the menu; returns it.
KeyCode keyLoop(Menu* menu) {
    const int sideStep = (15 * menu->list->width + 50) / 100;  // 15 % of the width, rounded
    for (bool done = false;;) {
        while (!keyPressed()) {
        }
        KeyCode key = pollKey();
        if (key >= 32 && key <= 126) {
            searchFirstLetter(menu, key);
            continue;
        }
        if (key == menu->acceptKey || key == KEY_ESC || bitsetContains(menu->exitKeys, key)) return key;
        switch (key) {
        case KEY_ENTER: menu->onEnter(done); break;
        case KEY_UP: moveUp(menu); break;
        case KEY_DOWN: moveDown(menu); break;
        case KEY_PGUP: pageUp(menu); break;
        case KEY_PGDN: pageDown(menu); break;
        case KEY_HOME: moveTo(menu, 0, 0); break;
        case KEY_END: moveTo(menu, menu->count - 1, lastFirstVisible(menu)); break;
        case KEY_LEFT: shiftColumns(menu, -1); break;
        case KEY_RIGHT: shiftColumns(menu, 1); break;
        case KEY_CTRL_LEFT: shiftColumns(menu, -sideStep); break;
        case KEY_CTRL_RIGHT: shiftColumns(menu, sideStep); break;
        default: break;
        }
        if (done) return key;
    }
}

}  // namespace

void showMenu(Menu* menu) {
    showFramedWindow(menu->frame);
    if (menu->drawn) return;
    if (menu->vertical)
        menu->vertical->position =
            static_cast<uint16_t>(heldWithin(centredFirst(menu, menu->current), lastFirstVisible(menu)));
    drawVisible(menu);
    if (menu->vertical) drawScrollBar(menu->vertical);
    if (menu->horizontal) drawScrollBar(menu->horizontal);
    menu->drawn = true;
}

KeyCode runMenu(Menu* menu) {
    Window* screen = menu->frame->screen;
    SavedCursor cursor = saveCursor(screen);
    setCursorVisible(screen, false, false);
    KeyCode key = KEY_ESC;
    if (menu->count == 0) {
        messageBox("no menu selections", POS_CENTRE, POS_CENTRE, 0, menu->frame->parent);
    } else {
        showMenu(menu);
        key = keyLoop(menu);
    }
    restoreCursor(screen, cursor);
    return key;
}

}  // namespace ui
