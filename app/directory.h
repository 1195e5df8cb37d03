// The dialing directory in memory: one 59-character text per entry (name,
// number ending in column 49, optional speed from column 51) in a 60-byte
// block of its own, and the vector of pointers to them, which always ends
// with the add line and a null pointer so that a menu can take it whole.
#pragma once
#include <cstdint>

#include "ui/menu.h"
#include "ui/strings.h"

namespace app {

constexpr int ENTRY_LENGTH = 59;
constexpr int NUMBER_END_COLUMN = 49;
constexpr int ENTRY_SPEED_COLUMN = 51;
// Entries the directory takes at most: its menu shows them and the add line.
constexpr uint32_t MOST_ENTRIES = ui::MENU_MOST_ITEMS - 2;

// The directory's last line, for adding a service.
extern const char ADD_ENTRY_TEXT[];

// An empty vector (no trailing elements yet) in appState.directory.
void createDirectory();
// Frees every entry block and the vector.
void destroyDirectory();

// The text padded or cut to 59 characters as a new entry at the end. Called
// while the trailing elements are off.
void addEntry(const ui::StringBase& text);
// The add line and the null pointer after the last entry, and off again.
void appendTrailingElements();
void removeTrailingElements();

// Real entries (the vector's count less the two trailing elements).
uint32_t entryCount();
// The text of entry i (0-based), 59 characters and a NUL.
char* entryText(uint32_t i);

struct EntryParts {
    ui::String name;    // up to the boundary, trailing spaces included
    ui::String number;  // from the boundary to column 49
    uint32_t speed = 0; // the entry's own speed; 0 when it has none
};
// Splits an entry at the last space at or before column 49.
EntryParts splitEntry(const char* entry);

}  // namespace app
