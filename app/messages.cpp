// Application messages, shown in the terminal window through the emulator.
#include <cstring>

#include "app/operations.h"
#include "terminal/emulator.h"

namespace app {

void showText(const char* text) {
    for (const char* p = text; *p != '\0'; ++p) terminal::terminalFeed(static_cast<uint8_t>(*p));
}

void showLine(const char* text) {
    showText(text);
    showText("\r\n");
}

void displayWarning(const char* text) {
    showText("\r\n\n\033[1;37;41mWARNING!  ");
    showText(text);
    appState.terminalWindow->attribute = terminalAttribute();
    showLine("\n");
}

}  // namespace app
