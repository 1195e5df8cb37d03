// Fuzz target: the settings file as the program loads it at start-up. The
// input is TLYT.TXT (a hand-edited file may hold anything); the program
// starts on it in a fresh directory, saves the settings again and loads
// what it saved, which must give the same file once more.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/tests/program_rig.h"
#include "testsupport/headless_machine.h"

namespace {

std::string settingsText() {
    std::ifstream in("TLYT.TXT", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The program from start-up to its end on the file as it stands.
bool runProgram() {
    app::test::resetBeforeStart();
    const bool started = app::test::startUp();
    const bool saved = started && app::saveSettings();
    app::test::shutDown();
    return saved;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    testsupport::TemporaryDirectory directory("settings-fuzz");
    testsupport::HeadlessMachine machine;
    if (!directory.made()) std::abort();
    std::ofstream("TLYT.TXT", std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                      static_cast<std::streamsize>(size));
    if (!runProgram()) std::abort();
    const std::string saved = settingsText();
    if (!runProgram()) std::abort();
    if (settingsText() != saved) {
        std::fprintf(stderr, "the settings saved do not load as they were saved\n");
        std::abort();
    }
    return 0;
}
