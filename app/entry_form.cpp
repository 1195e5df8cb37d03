// Adding and revising dialing-directory entries.
#include "app/entry_form.h"

#include "app/app_state.h"
#include "app/dialog_window.h"
#include "app/directory.h"
#include "ui/fields.h"
#include "ui/form.h"
#include "ui/status.h"

namespace app {

namespace {

constexpr int SPEED_COUNT = 8;
// The names shown by the speed field, matching SPEED_VALUES one to one; the trailing null ends the
// list for the field.
constexpr const char* SPEED_TEXTS[SPEED_COUNT + 1] = {"300",   "1200",  "2400",  "9600",
                                                      "19200", "38400", "57600", "115200", nullptr};
constexpr uint32_t SPEED_VALUES[SPEED_COUNT] = {300, 1200, 2400, 9600, 19200, 38400, 57600, 115200};

constexpr int FORM_WIDTH = 52;
constexpr int FORM_HEIGHT = 10;
constexpr int FIELD_COLUMN = 11;
constexpr int TEXT_FIELD_LENGTH = 39;
constexpr int SPEED_FIELD_WIDTH = 6;
constexpr int NAME_ROW = 3;
constexpr int NUMBER_ROW = 6;
constexpr int SPEED_ROW = 9;
// Applied to the dialog and its clear when appState.monochrome is set, in place of
// DIALOG_ATTRIBUTE.
constexpr uint16_t MONOCHROME_DIALOG_ATTRIBUTE = 0x07;

// The first speed of the list that is at least `speed`; a speed above the
// list's last (a hand-edited entry) takes the last, the fastest the port has.
uint16_t speedIndex(uint32_t speed) {
    // 14400 gives index 4 (19200); 0 gives index 0 (300).
    for (uint16_t i = 0; i < SPEED_COUNT; ++i)
        if (SPEED_VALUES[i] >= speed) return i;
    // 200000 gives 7, the 115200 entry.
    return SPEED_COUNT - 1;
}

// A value as it was, above its field: without trailing blanks and no wider
// than the field, so that it stays inside the window.
void showOldValue(ui::Window* window, const ui::String& value, int row) {
    ui::String shown(value);
    shown.trimTrailing();
    shown.truncate(TEXT_FIELD_LENGTH);
    ui::writeText(window, shown.text(), FIELD_COLUMN, row, 0);
}

}  // namespace

ui::String composeEntry(const ui::StringBase& name, const ui::StringBase& number, uint32_t speed) {
    ui::String digits(number);
    // Every space is removed: "555 1234" becomes "5551234".
    for (int i = digits.find(' '); i >= 0; i = digits.find(' ', i)) digits.erase(i, 1);
    // At most 49 digits, so the name's length below never goes negative.
    if (digits.length() > NUMBER_END_COLUMN) digits.truncate(NUMBER_END_COLUMN);
    ui::String entry(name);
    entry.trimLeading();
    // With d digits the name is set to 49 - d characters, so the space appended next sits at
    // column 49 - d and the digits end at column 49; 7 digits give a 42-character name.
    entry.setLength(NUMBER_END_COLUMN - digits.length());
    entry.append(' ');
    entry.append(digits);
    // The space at column 50; the speed text follows from column 51, where splitEntry reads it.
    entry.append(' ');
    // An entry at the configured speed stores none, so it follows later changes to
    // configuredSpeed.
    if (speed != appState.configuredSpeed) entry.append(SPEED_TEXTS[speedIndex(speed)]);
    // The whole text is 59 characters, the width addEntry and entryText use.
    entry.setLength(ENTRY_LENGTH);
    return entry;
}

bool entryForm(bool add, ui::String& entry) {
    const char* title =
        add ? "Add a new modem service to dialing directory" : "Edit a modem service on the dialing directory";
    ui::String name, number;
    // A new entry, or one with no speed of its own, starts at the configured speed.
    uint32_t speed = appState.configuredSpeed;
    if (!add) {
        EntryParts parts = splitEntry(entry.text());
        name = parts.name;
        number = parts.number;
        if (parts.speed > 0) speed = parts.speed;
    }
    // A speed outside the list is rounded up to a listed one, or to 115200 when above it.
    uint16_t chosen = speedIndex(speed);

    ui::FramedWindow* window = openDialog(FORM_WIDTH, FORM_HEIGHT, title);
    // The dialog is cleared again in the monochrome attribute, since it was opened in
    // DIALOG_ATTRIBUTE.
    if (appState.monochrome) {
        window->attribute = MONOCHROME_DIALOG_ATTRIBUTE;
        ui::clearWindow(window, MONOCHROME_DIALOG_ATTRIBUTE);
    }

    ui::createStandardHints();
    const ui::StandardHints* standard = ui::standardHints();
    // The text fields offer save and exit without saving; the speed field adds the pick list and
    // the change hint.
    const ui::HintLine textHints{&standard->saveAndExit, &standard->exitNoSave};
    const ui::HintLine speedHints{&standard->saveAndExit, &standard->selectionMenu, &standard->change,
                                  &standard->exitNoSave};

    ui::writeText(window, "Name:", 6, NAME_ROW, 0);
    ui::writeText(window, "Number:", 4, NUMBER_ROW, 0);
    // The spaces leave room for the 6-column speed field at column 11, so "bps" starts at column
    // 17, just after it.
    ui::writeText(window, "Speed:      bps", 5, SPEED_ROW, 0);
    if (!add) {
        // When revising, the old name and number are shown on the row above their fields so the
        // user can compare them while editing.
        showOldValue(window, name, NAME_ROW - 1);
        showOldValue(window, number, NUMBER_ROW - 1);
    }
    // The starting speed is shown above its field, for a new entry as well.
    ui::writeText(window, SPEED_TEXTS[chosen], FIELD_COLUMN, SPEED_ROW - 1, 0);

    ui::Form form(window);
    addFormField(form, ui::newTextField(window, name, TEXT_FIELD_LENGTH, NAME_ROW, FIELD_COLUMN), &textHints);
    addFormField(form, ui::newTextField(window, number, TEXT_FIELD_LENGTH, NUMBER_ROW, FIELD_COLUMN), &textHints);
    addFormField(form,
                 ui::newChoiceField(window, chosen, SPEED_TEXTS, SPEED_FIELD_WIDTH, SPEED_ROW, FIELD_COLUMN, "BPS"),
                 &speedHints);
    ui::drawForm(&form);

    ui::KeyCode key;
    // Keys other than Esc and F2 only end one runForm call; the form is run again until one of
    // those two arrives.
    do {
        key = ui::runForm(&form);
    } while (key != ui::KEY_ESC && key != ui::KEY_F2);

    const bool saved = key == ui::KEY_F2;
    // Only F2 saves; composeEntry reads name, number and the chosen speed as the form left them,
    // and Esc leaves entry unchanged.
    if (saved) entry = composeEntry(name, number, SPEED_VALUES[chosen]);
    ui::destroyForm(&form);
    // The form is destroyed before its window is closed and freed.
    closeDialog(window);
    return saved;
}

}  // namespace app
