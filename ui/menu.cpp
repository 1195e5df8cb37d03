// Menus: layout, drawing an item, recolouring and destroying.
#include "ui/menu.h"

#include <cstring>

#include "ui/shell.h"
#include "ui/strings.h"

namespace ui {

namespace {

// The longest item's length decides the default frame width and whether a horizontal scroll bar is
// needed.
int widestItem(const char* const* items, int count) {
    int widest = 0;
    for (int i = 0; i < count; ++i) {
        int length = static_cast<int>(std::strlen(items[i]));
        if (length > widest) widest = length;
    }
    return widest;
}

}  // namespace

void Menu::drawItem(int index, bool normal) {
    if (index == MENU_CURRENT_ITEM) index = current;
    if (index < 0 || index >= count) return;
    // Rows are 1-based within the list. With item 10 on the first row, index 12 lands on row 3,
    // and items scrolled out of view are not drawn.
    int row = index - firstVisible() + 1;
    if (row < 1 || row > list->height) return;
    uint16_t attribute = normal ? list->attribute : reverseAttribute(list->attribute);
    const char* text = items[index];
    // The hiddenColumns leading characters are dropped, so an item shorter than that shows as
    // blank. The text is then set to the list's width.
    size_t skip = static_cast<size_t>(hiddenColumns());
    FixedString shown(skip < std::strlen(text) ? text + skip : "");
    shown.setLength(list->width);
    writeText(list, shown.text(), 1, row, steadyAttribute(list, attribute));
}

void Menu::onEnter(bool& done) { done = true; }

void createMenu(Window* parent, const char* const* items, const char* title, int initial, int x, int y,
                int width, int maxRows, uint16_t attribute, Menu* menu) {
    const int count = countItems(items);
    menu->items = items;
    menu->count = static_cast<uint16_t>(count);
    // initial is 1-based. It is clamped to the last item, and becomes 0 when there are no items.
    int current = initial > 0 ? initial - 1 : 0;
    if (current > count - 1) current = count > 0 ? count - 1 : 0;
    menu->current = static_cast<uint16_t>(current);
    menu->drawn = false;
    menu->acceptKey = KEY_ENTER;
    menu->exitKeys = BitSet();

    // The status line keeps row 25 free; a title takes two rows.
    Screen* screen = parent->screen;
    const bool titled = title && *title;
    // The item rows left on the screen: the height minus two border rows and the status line, and
    // two more rows with a title. That gives 22, or 20 with a title, on a 25-row screen.
    const int available = screen->height - (titled ? 5 : 3);
    const int widest = widestItem(items, count);
    const int mostWidth = screen->width - 2;

    int rows = count < available ? count : available;
    if (maxRows > 0 && maxRows < rows) rows = maxRows;
    int frameWidth = width > 0 ? width : widest;
    if (frameWidth > mostWidth) frameWidth = mostWidth;
    int listWidth = frameWidth, frameRows = rows, listRows = rows;
    bool needVertical = false;
    // The frame grows by two columns for the vertical bar. When the frame is already at mostWidth
    // the list gives up those columns instead, so 78 list columns on an 80-column screen become
    // 76.
    auto addVertical = [&] {
        needVertical = true;
        frameWidth = listWidth + 2 > mostWidth ? mostWidth : listWidth + 2;
        listWidth = frameWidth - 2;
    };
    if (rows < count) addVertical();
    const bool needHorizontal = listWidth < widest;
    // The horizontal bar takes one more row. Without room for it the list loses a row, which can
    // then call for the vertical bar as well.
    if (needHorizontal) {
        if (rows + 1 <= available) {
            frameRows = rows + 1;
        } else {
            frameRows = available;
            listRows = available - 1;
            if (listRows < count && !needVertical) addVertical();
        }
    }

    if (!attribute) attribute = colourScheme(parent)->menu;
    menu->frame = createFramedWindow(parent, x, y, frameWidth, frameRows, attribute, title);
    menu->list = menu->frame ? openWindow(menu->frame, 1, 1, listWidth, listRows, 0) : nullptr;
    if (!menu->list) fatalError("no mem for menu");
    // Range examples: the widest item at 90 over a 76-column list gives 15, and 30 items in 20
    // rows give 11.
    menu->horizontal = needHorizontal
                           ? createScrollBar(menu->list, static_cast<uint16_t>(widest - listWidth + 1), 0, false)
                           : nullptr;
    menu->vertical =
        needVertical ? createScrollBar(menu->list, static_cast<uint16_t>(count - listRows + 1), 0, true) : nullptr;
    if ((needHorizontal && !menu->horizontal) || (needVertical && !menu->vertical)) fatalError("no mem for menu");
}

// The scroll bars go before the list and the list before the frame. The frame is closed before it
// is destroyed.
void destroyMenu(Menu* menu) {
    destroyScrollBar(menu->vertical);
    destroyScrollBar(menu->horizontal);
    destroyWindow(menu->list, true);
    if (menu->frame) {
        closeFramedWindow(menu->frame);
        destroyWindow(menu->frame, true);
    }
    menu->vertical = menu->horizontal = nullptr;
    menu->list = nullptr;
    menu->frame = nullptr;
    menu->drawn = false;
}

void recolourMenu(Menu* menu, uint16_t attribute) {
    const Rect& outer = menu->frame->outer;
    for (int row = outer.y; row < outer.y + outer.height; ++row)
        setAttributes(menu->frame->screen, outer.width, outer.x, row, attribute);
}

}  // namespace ui
