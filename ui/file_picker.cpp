// The file picker over the DOS directory search.
#include "ui/file_picker.h"

#include <cctype>
#include <string>

#include "pc/dos.h"
#include "ui/containers.h"
#include "ui/heap.h"
#include "ui/menu.h"
#include "ui/status.h"

namespace ui {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The drive and directory of the pattern made absolute, ending in a
// backslash ("C:\WORK\"): the current directory stands in for a relative
// path, and "." and ".." names are resolved.
String patternDirectory(const char* pattern) {
    char drive = pc::dos::currentDrive();
    if (pattern[0] && pattern[1] == ':') {
        drive = static_cast<char>(std::toupper(static_cast<unsigned char>(pattern[0])));
        pattern += 2;
    }
    std::string path;
    if (!isSeparator(pattern[0])) {
        std::string current;
        if (pc::dos::getCurrentDirectory(current) == pc::dos::OK) path = current + "\\";
    }
    path += pattern;

    // The names before the last separator, without "." and with ".." taking
    // back the name before it.
    std::string directory(1, drive);
    directory += ":\\";
    const size_t rootLength = directory.size();
    size_t start = 0;
    for (size_t end = 0; end < path.size(); ++end) {
        if (!isSeparator(path[end])) continue;
        std::string name = path.substr(start, end - start);
        start = end + 1;
        if (name.empty() || name == ".") continue;
        if (name == "..") {
            if (directory.size() > rootLength) {
                directory.pop_back();
                directory.erase(directory.rfind('\\') + 1);
            }
            continue;
        }
        directory += name + "\\";
    }
    return String(directory.c_str());
}

}  // namespace

String pickFile(const char* pattern, const char* title, int x, int y, uint16_t attribute, Window* parent) {
    // The names joined with "|" in the order DOS returns them.
    ByteVector names;
    pc::dos::FindData found;
    uint16_t count = 0;
    for (uint16_t error = pc::dos::findFirst(pattern, 0, found); error == pc::dos::OK && count < MENU_MOST_ITEMS;
         error = pc::dos::findNext(found), ++count) {
        if (count) *byteAt(names, names.length) = '|';
        for (const char* c = found.name; *c; ++c) *byteAt(names, names.length) = static_cast<uint8_t>(*c);
    }
    if (count == 0) {
        errorBox("Cannot find any files!", POS_CENTRE, POS_CENTRE, 0, parent);
        return String();
    }
    *byteAt(names, names.length) = 0;

    char** items = splitItems(reinterpret_cast<const char*>(names.data));
    int selection = 1;
    int choice = menuFromItems(selection, items, title, x, y, 0, 0, attribute, parent);
    String path;
    if (choice > 0) path = patternDirectory(pattern) + items[choice - 1];
    heapFree(items);
    return path;
}

}  // namespace ui
