// The command menu (Alt-M): every command of the program with its hot key.
// Two of its items show the port and the line speed and change them; the
// menu then opens again on the changed item.
#pragma once

#include "ui/keyboard.h"

namespace app {

constexpr int COMMAND_MENU_ITEMS = 17;
// Label column width; the hot key in parentheses follows.
constexpr int MENU_LABEL_WIDTH = 31;

// Runs the menu and the command chosen in it; true when the program is to
// end ("Exit program", or a command run from the menu that asked for it).
bool commandMenu();
// The command-key binding: COMMAND_EXIT when commandMenu is true, else
// COMMAND_RAN.
int commandMenuCommand();

// The item texts as the menu shows them now, the last pointer null; the
// port and rate items are built from portIndex and currentSpeed.
const char* const* commandMenuItems();
// The item (1-based) an Alt+letter key selects while the menu is open; 0
// when the key selects none (Alt-M, Alt-Q and the like just close it).
int menuItemForKey(ui::KeyCode key);

}  // namespace app
