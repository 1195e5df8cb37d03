// The dialing-directory screen.
#include "app/dialing_directory.h"

#include <cstring>

#include "app/app_state.h"
#include "app/commands.h"
#include "app/dialer.h"
#include "app/directory.h"
#include "app/entry_form.h"
#include "app/settings_file.h"
#include "ui/menu.h"
#include "ui/status.h"

namespace app {

namespace {

constexpr int VISIBLE_ROWS = 19;
// The directory is dimmed behind the entry form on a colour display.
constexpr uint16_t DIMMED_ATTRIBUTE = 0x30;
constexpr int NOTHING_TO_DIAL = -1;

void dimBehindForm(ui::Menu& menu) {
    if (!appState.monochrome) ui::recolourMenu(&menu, DIMMED_ATTRIBUTE);
}

void reviseEntry(ui::Menu& menu, uint32_t index) {
    dimBehindForm(menu);
    ui::String text(entryText(index));
    const bool saved = entryForm(false, text);
    ui::destroyMenu(&menu);
    if (!saved) return;
    std::memcpy(entryText(index), text.text(), ENTRY_LENGTH + 1);
    saveSettingsOrWarn();
}

void addNewEntry(ui::Menu& menu) {
    dimBehindForm(menu);
    ui::String text;
    const bool saved = entryForm(true, text);
    ui::destroyMenu(&menu);
    if (!saved) return;
    removeTrailingElements();
    addEntry(text);
    appendTrailingElements();
    saveSettingsOrWarn();
}

// One showing of the directory and what the key that ended it asks for;
// the entry to dial, or NOTHING_TO_DIAL. `finished` is set by Esc and Enter
// on an entry.
int directoryPass(bool& finished) {
    ui::Menu menu;
    const auto* items = static_cast<const char* const*>(ui::vectorElement(*appState.directory, 0));
    ui::createMenu(appState.terminalWindow, items, "Dialing Directory", appState.directorySelection + 1,
                   ui::POS_CENTRE, 1, 0, VISIBLE_ROWS, 0, &menu);
    ui::bitsetElement(menu.exitKeys, KEY_ALT_R) = true;
    const ui::KeyCode key = ui::runMenu(&menu);
    if (key == ui::KEY_ESC) {
        ui::destroyMenu(&menu);
        finished = true;
        return NOTHING_TO_DIAL;
    }
    appState.directorySelection = static_cast<int16_t>(menu.current);
    const bool onAddLine = menu.current >= entryCount();
    if (key == KEY_ALT_R && !onAddLine) {
        reviseEntry(menu, menu.current);
    } else if (key == KEY_ALT_R) {
        ui::destroyMenu(&menu);
    } else if (onAddLine && entryCount() >= MOST_ENTRIES) {
        ui::destroyMenu(&menu);
        ui::errorBox("The dialing directory is full.", ui::POS_CENTRE, ui::POS_CENTRE, 0,
                     appState.terminalWindow);
    } else if (onAddLine) {
        addNewEntry(menu);
    } else {
        ui::destroyMenu(&menu);
        finished = true;
        return menu.current;
    }
    return NOTHING_TO_DIAL;
}

}  // namespace

void dialingDirectory() {
    int toDial = NOTHING_TO_DIAL;
    {
        const ui::SavedStatusLine saved = ui::saveStatusLine();
        ui::createStandardHints();
        const ui::KeyHint dialHint("Enter-Dial Modem Service", 31);
        const ui::KeyHint reviseHint("Alt-R-Revise", 31);
        const ui::HintLine hints{&dialHint, &reviseHint, &ui::standardHints()->exit};
        ui::showHintLine(&hints);
        for (bool finished = false; !finished;) toDial = directoryPass(finished);
        ui::restoreStatusLine(saved);
    }
    // The dial shows the call's speed on the status line, so it comes after
    // the directory's hints have gone.
    if (toDial != NOTHING_TO_DIAL) dialEntry(static_cast<uint32_t>(toDial));
}

}  // namespace app
