// The command-key table.
#include "app/commands.h"

#include "app/back_scroll_command.h"
#include "app/capture.h"
#include "app/clear_screen.h"
#include "app/command_menu.h"
#include "app/dialer.h"
#include "app/dialing_directory.h"
#include "app/info_screen.h"
#include "app/modem_search.h"
#include "app/port_speed_commands.h"
#include "app/prefix_suffix.h"
#include "app/screen_picture.h"
#include "app/shell_command.h"
#include "app/text_upload.h"

namespace app {

namespace {

// Pairs one Alt key with its command; dispatchCommandKey searches these pairs in order.
struct CommandBinding {
    ui::KeyCode key;
    // Null: the key is a command key whose command does nothing yet.
    int (*run)();
};

// Returning COMMAND_EXIT is all it takes; the caller acts on it to end the program.
int exitProgram() { return COMMAND_EXIT; }

int findModemCommand() {
    findModem();
    return COMMAND_RAN;
}

int verifyConfigurationCommand() {
    verifyConfiguration();
    return COMMAND_RAN;
}

int dialPrefixSuffixCommand() {
    editDialPrefixSuffix();
    return COMMAND_RAN;
}

int dialingDirectoryCommand() {
    dialingDirectory();
    return COMMAND_RAN;
}

int hangUpCommand() {
    hangUp();
    return COMMAND_RAN;
}

// Each key appears once here, so dispatchCommandKey runs at most one command; the order of the
// entries has no effect on which command runs.
constexpr CommandBinding COMMANDS[] = {
    {KEY_ALT_E, dialPrefixSuffixCommand},
    {KEY_ALT_R, nextSpeedCommand},
    {KEY_ALT_T, toggleCaptureCommand},
    {KEY_ALT_U, uploadTextFileCommand},
    {KEY_ALT_I, informationCommand},
    {KEY_ALT_P, nextPortCommand},
    {KEY_ALT_S, shellCommand},
    {KEY_ALT_D, dialingDirectoryCommand},
    {KEY_ALT_F, findModemCommand},
    {KEY_ALT_G, screenPictureCommand},
    {KEY_ALT_H, hangUpCommand},
    {KEY_ALT_X, exitProgram},
    {KEY_ALT_C, clearScreenCommand},
    {KEY_ALT_V, verifyConfigurationCommand},
    {KEY_ALT_B, backScrollCommand},
    {KEY_ALT_M, commandMenuCommand},
};

}  // namespace

ui::BitSet buildCommandKeys() {
    ui::BitSet keys;
    // The three ranges listed in the header; Alt keys with no binding are included, which lets
    // them close the command menu.
    ui::bitsetSetRange(keys, 272, 281, true);
    ui::bitsetSetRange(keys, 286, 294, true);
    ui::bitsetSetRange(keys, 300, 306, true);
    return keys;
}

int dispatchCommandKey(ui::KeyCode key) {
    for (const CommandBinding& binding : COMMANDS) {
        // A bound key whose run is null still reports COMMAND_RAN, so the caller treats it as
        // handled.
        if (binding.key == key) return binding.run != nullptr ? binding.run() : COMMAND_RAN;
    }
    // Keys not in the table at all, including Alt keys in buildCommandKeys' ranges that have no
    // binding, report NOT_A_COMMAND.
    return NOT_A_COMMAND;
}

}  // namespace app
