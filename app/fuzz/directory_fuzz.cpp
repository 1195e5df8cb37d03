// Fuzz target: the dialing directory read from the settings file. The input
// is TLYT.TXT; the program starts on it in a fresh directory and the
// directory screen opens, scrolls to the last entry and back, and shows
// the revise form of the last and of the first entry (their name, number
// and speed taken apart), then closes again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "app/commands.h"
#include "app/dialing_directory.h"
#include "app/tests/key_script.h"
#include "app/tests/program_rig.h"
#include "testsupport/headless_machine.h"

namespace {

const std::vector<ui::KeyCode> KEYS = {
    ui::KEY_END,  ui::KEY_UP,   app::KEY_ALT_R, ui::KEY_ESC, ui::KEY_PGUP, ui::KEY_HOME,
    ui::KEY_DOWN, ui::KEY_HOME, app::KEY_ALT_R, ui::KEY_ESC, ui::KEY_ESC,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    testsupport::TemporaryDirectory directory("directory-fuzz");
    testsupport::HeadlessMachine machine;
    if (!directory.made()) std::abort();
    std::ofstream("TLYT.TXT", std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                      static_cast<std::streamsize>(size));
    app::test::resetBeforeStart();
    if (!app::test::startUp()) std::abort();
    {
        app::test::KeyScript script(KEYS);
        app::dialingDirectory();
        // The screen closed with the script's own keys.
        if (script.overrun != 0) std::abort();
    }
    app::test::shutDown();
    return 0;
}
