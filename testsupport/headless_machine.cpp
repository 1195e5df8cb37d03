/*
 * Drives the emulated PC for tests: the constructor resets the machine and gives it a manual clock
 * that advances by itself, the cable functions give a UART an in-memory link whose shared far end
 * the test plays, runMachine and settle let the UARTs move bytes, and TemporaryDirectory runs the
 * test in a throwaway working directory.
 */
#include "testsupport/headless_machine.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "pc/machine.h"

namespace testsupport {

HeadlessMachine::HeadlessMachine(uint32_t idleStepMicros) {
    pc::resetMachine();
    clock.setAutoAdvance(idleStepMicros);
    pc::setClock(&clock);
}

HeadlessMachine::~HeadlessMachine() { pc::resetMachine(); }

std::shared_ptr<pc::MemoryFarEnd> installCable(uint16_t base, int irq, pc::ModemLines lines, pc::UartModel model) {
    auto far = std::make_shared<pc::MemoryFarEnd>();
    far->setLines(lines);
    pc::installUart(base, irq, model, std::make_unique<pc::MemoryLink>(far));
    return far;
}

std::shared_ptr<pc::MemoryFarEnd> comCable(int index, pc::ModemLines lines, pc::UartModel model) {
    // Valid indexes are 0 to 3; index 1, for instance, gives base 0x2F8 on IRQ 3.
    return installCable(COM_BASES[index], COM_IRQS[index], lines, model);
}

void runMachine(int points) {
    for (int i = 0; i < points; ++i) pc::machinePoint(pc::Activity::Work);
}

void settle(const pc::MemoryFarEnd& far) {
    // The cap of 100000 points ends the wait even if the far end never empties; the 200 points
    // after it let the program's reply travel back.
    for (int i = 0; i < 100000 && far.unsent() > 0; ++i) pc::machinePoint(pc::Activity::Work);
    runMachine(200);
}

TemporaryDirectory::TemporaryDirectory(const char* purpose) {
    std::error_code error;
    // TMPDIR, when set, names the place: a file system in memory spares the
    // disk the syncs of a save.
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    std::string templ = (error ? std::string("/tmp") : base.string()) + "/tlyt-" + purpose + "-XXXXXX";
    // On failure path_ stays empty, so made() is false and the destructor does nothing.
    if (mkdtemp(templ.data()) == nullptr) return;
    previous_ = std::filesystem::current_path(error).string();
    std::filesystem::current_path(templ, error);
    if (!error) path_ = templ;
}

TemporaryDirectory::~TemporaryDirectory() {
    if (path_.empty()) return;
    std::error_code error;
    std::filesystem::current_path(previous_, error);
    std::filesystem::remove_all(path_, error);
}

}  // namespace testsupport
