// The information screen.
#include "app/info_screen.h"

#include "app/app_state.h"
#include "app/commands.h"
#include "app/dialog_window.h"
#include "ui/scrolling.h"
#include "ui/status.h"

namespace app {

namespace {

// The viewer's pop-up fills the terminal window: frame, title and its
// rule take four of the 24 rows and two of the 80 columns.
constexpr int VIEWER_WIDTH = 78;
constexpr int VIEWER_HEIGHT = 20;

// The manual in the viewer; the key that ended it.
ui::KeyCode readManual() {
    ui::FramedWindow* window = openDialog(VIEWER_WIDTH, VIEWER_HEIGHT, "Information on Tallyterm");
    ui::KeyCode key;
    {
        const ui::SavedStatusLine saved = ui::saveStatusLine();
        ui::createStandardHints();
        const ui::HintLine hints{&ui::standardHints()->exit};
        ui::showHintLine(&hints);
        key = ui::viewTextFile(appState.documentationPath, appState.commandKeys, window);
        ui::restoreStatusLine(saved);
    }
    closeDialog(window);
    return key;
}

}  // namespace

int informationScreen() { return dispatchCommandKey(readManual()); }

int informationCommand() { return informationScreen() == COMMAND_EXIT ? COMMAND_EXIT : COMMAND_RAN; }

}  // namespace app
