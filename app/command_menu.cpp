// The command menu.
#include "app/command_menu.h"

#include <cstdio>

#include "app/app_state.h"
#include "app/commands.h"
#include "app/transfer_front_end.h"
#include "ui/format.h"
#include "ui/menu.h"

namespace app {

namespace {

// What choosing an item does: the command of its hot key, or a transfer.
enum class Action { CommandKey, Download, Upload };

// One menu line: its shown text, the key whose command it runs, and how it is run.
struct MenuItem {
    const char* text;
    ui::KeyCode key;  // the hot key; 0 for the transfers, which have none
    Action action;
};

// 31 label columns plus the 7 characters of "(Alt-X)", so 38 characters before the NUL.
constexpr int ITEM_TEXT_LENGTH = MENU_LABEL_WIDTH + 7;  // label and "(Alt-X)"
// The 1-based positions of the port and rate lines in ITEMS; choosing either reopens the menu on
// the same line.
constexpr int PORT_ITEM = 2;
constexpr int RATE_ITEM = 3;

// Filled each time the menu opens.
char portItem[ITEM_TEXT_LENGTH + 1];
// portItem and rateItem are rebuilt by commandMenuItems on each showing, so the texts ITEMS points
// at reflect the current port and speed.
char rateItem[ITEM_TEXT_LENGTH + 1];

const MenuItem ITEMS[COMMAND_MENU_ITEMS] = {
    {"Dialing directory              (Alt-D)", KEY_ALT_D, Action::CommandKey},
    {portItem, KEY_ALT_P, Action::CommandKey},
    {rateItem, KEY_ALT_R, Action::CommandKey},
    {"Clear screen                   (Alt-C)", KEY_ALT_C, Action::CommandKey},
    {"Hang up modem                  (Alt-H)", KEY_ALT_H, Action::CommandKey},
    {"Toggle text capture            (Alt-T)", KEY_ALT_T, Action::CommandKey},
    {"Upload (send) a text file      (Alt-U)", KEY_ALT_U, Action::CommandKey},
    {"Back scroll terminal screen    (Alt-B)", KEY_ALT_B, Action::CommandKey},
    {"Save a picture of the screen   (Alt-G)", KEY_ALT_G, Action::CommandKey},
    {"Verify configuration           (Alt-V)", KEY_ALT_V, Action::CommandKey},
    {"Modify dialing prefix/suffix   (Alt-E)", KEY_ALT_E, Action::CommandKey},
    {"ZModem download (receive file)", 0, Action::Download},
    {"ZModem upload (send file)", 0, Action::Upload},
    {"Find modem                     (Alt-F)", KEY_ALT_F, Action::CommandKey},
    {"Information on Tallyterm       (Alt-I)", KEY_ALT_I, Action::CommandKey},
    {"Shell to DOS                   (Alt-S)", KEY_ALT_S, Action::CommandKey},
    {"Exit program                   (Alt-X)", KEY_ALT_X, Action::CommandKey},
};

// The null-terminated pointer list handed to createMenu, refilled from ITEMS on each showing.
const char* itemTexts[COMMAND_MENU_ITEMS + 1];

// The label padded to the label width, then the hot key.
void buildItem(char* item, const char* label, const char* hotKey) {
    // "%-*s" pads the label with spaces to 31 columns, so every hot key lines up: "Port: COM1"
    // becomes 21 spaces longer, then "(Alt-P)".
    std::snprintf(item, ITEM_TEXT_LENGTH + 1, "%-*s(%s)", MENU_LABEL_WIDTH, label, hotKey);
}

// Runs the item's command; its dispatcher result.
int runItem(int item) {
    // item is 1-based, as chooseItem returns it.
    const MenuItem& chosen = ITEMS[item - 1];
    switch (chosen.action) {
    case Action::Download: zmodemTransfer(ZmodemDirection::Download); return COMMAND_RAN;
    case Action::Upload: zmodemTransfer(ZmodemDirection::Upload); return COMMAND_RAN;
    case Action::CommandKey: break;
    }
    // Every other line runs through the same dispatcher as its Alt key, so the menu and the key
    // give the same result, COMMAND_EXIT included.
    return dispatchCommandKey(chosen.key);
}

// One showing of the menu with `highlight` (1-based) highlighted; the item
// chosen, or 0.
int chooseItem(int highlight) {
    ui::Menu menu;
    // commandMenuItems is called on each showing, so after Alt-P or Alt-R the reopened menu shows
    // the new port or speed.
    ui::createMenu(appState.terminalWindow, commandMenuItems(), "Tallyterm Menu", highlight, ui::POS_CENTRE,
                   ui::POS_CENTRE, 0, 0, 0, &menu);
    // Any Alt+letter ends the menu, including keys bound to no line.
    menu.exitKeys = appState.commandKeys;
    const ui::KeyCode key = ui::runMenu(&menu);
    // Esc gives 0, Enter the highlighted line (menu.current is 0-based), and any other exit key
    // the line it is bound to, or 0 when it is bound to none.
    const int item = key == ui::KEY_ESC ? 0 : key == ui::KEY_ENTER ? menu.current + 1 : menuItemForKey(key);
    ui::destroyMenu(&menu);
    return item;
}

}  // namespace

const char* const* commandMenuItems() {
    char label[MENU_LABEL_WIDTH + 1];
    // portIndex 0 shows "Port: COM1".
    std::snprintf(label, sizeof label, "Port: COM%d", appState.portIndex + 1);
    buildItem(portItem, label, "Alt-P");
    std::snprintf(label, sizeof label, "Rate: %sbps",
                  ui::groupedNumberText(static_cast<int32_t>(appState.currentSpeed)).text());
    buildItem(rateItem, label, "Alt-R");
    // ITEMS already holds the two rebuilt buffers, so copying the pointers is enough.
    for (int i = 0; i < COMMAND_MENU_ITEMS; ++i) itemTexts[i] = ITEMS[i].text;
    itemTexts[COMMAND_MENU_ITEMS] = nullptr;
    return itemTexts;
}

int menuItemForKey(ui::KeyCode key) {
    for (int i = 0; i < COMMAND_MENU_ITEMS; ++i)
        if (ITEMS[i].key != 0 && ITEMS[i].key == key) return i + 1;
    return 0;
}

bool commandMenu() {
    // Raised before the first showing, so the status line shows the menu's exit hint instead of
    // the menu hint.
    appState.commandMenuOpen = true;
    refreshStatusLine();
    int result = COMMAND_RAN;
    for (int highlight = 1;;) {
        const int item = chooseItem(highlight);
        if (item == 0) break;
        result = runItem(item);
        // Only the port and rate lines loop; the highlight stays on the line just used, so
        // repeated Enter steps through ports or speeds.
        if (result == COMMAND_EXIT || (item != PORT_ITEM && item != RATE_ITEM)) break;
        highlight = item;
    }
    // Lowered and refreshed on every way out, so the normal hints come back.
    appState.commandMenuOpen = false;
    refreshStatusLine();
    return result == COMMAND_EXIT;
}

int commandMenuCommand() { return commandMenu() ? COMMAND_EXIT : COMMAND_RAN; }

}  // namespace app
