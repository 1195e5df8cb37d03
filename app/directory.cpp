// Entries of the dialing directory and the vector that holds them.
#include "app/directory.h"

#include <cstring>
#include <new>

#include "app/app_state.h"
#include "ui/containers.h"
#include "ui/heap.h"
#include "ui/shell.h"

namespace app {

// destroyDirectory identifies the add line by its address, not its text, and never frees it.
const char ADD_ENTRY_TEXT[] = "(add new modem service to Dialing Directory)";

namespace {

// The add line and the null pointer that always close the vector once it is built.
constexpr uint32_t TRAILING_ELEMENTS = 2;

// The vector copies the pointer value stored at &element, since its element size is sizeof(char*).
void push(char* element) { ui::vectorPush(*appState.directory, &element); }

// A reference to the stored pointer itself, so a caller could also replace it.
char*& elementAt(uint32_t i) { return *static_cast<char**>(ui::vectorAt(*appState.directory, i)); }

}  // namespace

void createDirectory() {
    // Any existing directory and its entry blocks are freed first, so calling it twice loses
    // nothing.
    destroyDirectory();
    appState.directory = new (std::nothrow) ui::Vector(static_cast<uint16_t>(sizeof(char*)));
    if (appState.directory == nullptr) ui::fatalError("directory out of memory");
}

void destroyDirectory() {
    if (appState.directory == nullptr) return;
    const uint32_t count = ui::vectorCount(*appState.directory);
    for (uint32_t i = 0; i < count; ++i) {
        char* text = elementAt(i);
        // The trailing null is passed to heapFree as well.
        if (text != ADD_ENTRY_TEXT) ui::heapFree(text);
    }
    delete appState.directory;
    appState.directory = nullptr;
}

void addEntry(const ui::StringBase& text) {
    auto* block = static_cast<char*>(ui::heapAllocate(ENTRY_LENGTH + 1));
    if (block == nullptr) ui::fatalError("directory out of memory");
    // Copies at most 59 characters, then fills with spaces: an 8-character "Home 555" is followed
    // by 51 spaces and the NUL at offset 59.
    const int length = text.length() < ENTRY_LENGTH ? text.length() : ENTRY_LENGTH;
    std::memcpy(block, text.text(), static_cast<size_t>(length));
    std::memset(block + length, ' ', static_cast<size_t>(ENTRY_LENGTH - length));
    block[ENTRY_LENGTH] = '\0';
    push(block);
}

void appendTrailingElements() {
    push(const_cast<char*>(ADD_ENTRY_TEXT));
    push(nullptr);
}

void removeTrailingElements() {
    const uint32_t count = ui::vectorCount(*appState.directory);
    // A vector with fewer than two elements is left unchanged.
    if (count >= TRAILING_ELEMENTS) ui::vectorErase(*appState.directory, count - TRAILING_ELEMENTS, TRAILING_ELEMENTS);
}

uint32_t entryCount() {
    const uint32_t count = appState.directory != nullptr ? ui::vectorCount(*appState.directory) : 0;
    // 0 with no vector, or with a vector that has fewer than two elements.
    return count >= TRAILING_ELEMENTS ? count - TRAILING_ELEMENTS : 0;
}

char* entryText(uint32_t i) { return elementAt(i); }

EntryParts splitEntry(const char* entry) {
    int boundary = 0;
    // Columns are 0-based offsets; a number with no spaces makes the first space found the one
    // just before it.
    for (int column = NUMBER_END_COLUMN; column >= 1; --column) {
        if (entry[column] == ' ') {
            boundary = column;
            break;
        }
    }
    EntryParts parts;
    const ui::String text(entry);
    parts.name = text.substring(0, boundary);
    // A boundary of 0, when no space is found, leaves the name empty.
    parts.number = text.substring(boundary + 1, NUMBER_END_COLUMN - boundary);
    // Digits are read from offset 51 until the first non-digit: "9600 " gives 9600, and a space at
    // 51 gives 0, the usual speed.
    for (const char* p = entry + ENTRY_SPEED_COLUMN; *p >= '0' && *p <= '9'; ++p)
        parts.speed = parts.speed * 10 + static_cast<uint32_t>(*p - '0');
    return parts;
}

}  // namespace app
