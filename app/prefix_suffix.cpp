// The dialing prefix and suffix screen.
#include "app/prefix_suffix.h"

#include "app/app_state.h"
#include "app/dialog_window.h"
#include "app/settings_file.h"
#include "ui/fields.h"
#include "ui/form.h"
#include "ui/status.h"

namespace app {

namespace {

// Big enough for the examples, with both fields at column 17 on rows 14 and 21, to the right of
// their labels at column 2.
constexpr int SCREEN_WIDTH = 60;
constexpr int SCREEN_HEIGHT = 22;
constexpr int FIELD_COLUMN = 17;
constexpr int PREFIX_ROW = 14;
constexpr int SUFFIX_ROW = 21;

// A fixed text with the window column and row it is written at.
struct PlacedText {
    int column, row;
    const char* text;
};

// The label rows share PREFIX_ROW and SUFFIX_ROW, so they stay level with their fields.
constexpr PlacedText TEXTS[] = {
    {2, 2, "The default dialing prefix is:"},
    {6, 4, "ATDT"},
    {2, 6, "some changes you could try include:"},
    {6, 8, "ATDP         if you do not have touch tone service"},
    {6, 9, "ATDT9,       if you must \"dial 9 to get out\""},
    {6, 10, "ATDT*70,     to temporarily turn off call waiting"},
    {6, 11, "ATM0DT       will make your modem dial silently"},
    {6, 12, "ATE1Q0V1DT   might help to make your modem behave"},
    {2, PREFIX_ROW, "dialing prefix:"},
    {2, 16, "The dialing suffix is usually blank.  Some office phones"},
    {2, 17, "require you to tap in two digits after dialing any number."},
    {6, 19, ",22          would work if your number is 22"},
    {2, SUFFIX_ROW, "dialing suffix:"},
};

}  // namespace

void editDialPrefixSuffix() {
    ui::FramedWindow* window = openDialog(SCREEN_WIDTH, SCREEN_HEIGHT, nullptr);
    for (const PlacedText& placed : TEXTS) ui::writeText(window, placed.text, placed.column, placed.row, 0);

    // The standard hints are created before standardHints() is read.
    ui::createStandardHints();
    const ui::StandardHints* standard = ui::standardHints();
    // One hint line, save-and-exit and exit-without-saving, shared by both fields.
    const ui::HintLine hints{&standard->saveAndExit, &standard->exitNoSave};
    ui::Form form(window);
    // The buffer fields edit appState.dialPrefix and dialSuffix directly, up to DIAL_TEXT_LENGTH
    // characters each.
    addFormField(form, ui::newBufferField(window, appState.dialPrefix, DIAL_TEXT_LENGTH, PREFIX_ROW, FIELD_COLUMN),
                 &hints);
    addFormField(form, ui::newBufferField(window, appState.dialSuffix, DIAL_TEXT_LENGTH, SUFFIX_ROW, FIELD_COLUMN),
                 &hints);
    ui::drawForm(&form);

    // runForm returns the key that ended the form.
    const ui::KeyCode key = ui::runForm(&form);
    // The form is destroyed before its window is closed.
    ui::destroyForm(&form);
    closeDialog(window);
    // Any key that ends the form other than Esc saves the settings.
    if (key != ui::KEY_ESC) saveSettingsOrWarn();
}

}  // namespace app
