// The machine's UARTs and host peripherals, the interrupt points that keep
// them moving, the idle wait, and the reset to power-on.
#include "pc/machine.h"

#include <algorithm>
#include <ctime>

#include "pc/bus.h"
#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/interrupts.h"
#include "pc/keyboard.h"
#include "pc/speaker.h"
#include "pc/video.h"

namespace pc {

namespace {

constexpr uint16_t UART_PORTS = 8;
// Interrupt points between two full services (links' own work, modem
// lines, peripherals); the UARTs' data moves at every point. A link's short
// replies wait for a service, so one also comes once a UART has taken in as
// much as that many points would bring (a FIFO each).
constexpr unsigned SERVICE_INTERVAL = 64;
constexpr size_t SERVICE_RECEIVED = SERVICE_INTERVAL * 16;
// Empty polls in a row after which each further one waits: up to 10 ms,
// ended at once by anything arriving on a descriptor and by a paced line's
// next character, so that a machine left alone, or fed a character at a
// time, wakes about a hundred times a second and not a thousand. A new BIOS
// tick (every 55 ms) is seen at most 10 ms late.
constexpr unsigned IDLE_POLLS = 50;
constexpr uint32_t IDLE_WAIT_MICROS = 10000;
constexpr uint64_t MICROS_PER_DAY = 86400ull * 1000000;

struct InstalledUart {
    uint16_t base;
    std::unique_ptr<Uart> uart;
};

std::vector<InstalledUart> uarts;
std::vector<Peripheral*> peripherals;
unsigned pointsSinceService = 0;
unsigned emptyPolls = 0;
bool descriptorReady = true;
// The descriptors an idle wait polls, gathered afresh for each wait (kept
// so that a wait does not allocate).
std::vector<pollfd> waitDescriptors;

// Moves every UART's bytes; true when any moved. `serviceDue` is set when a
// UART has taken in enough since its last service for another.
bool exchangeAll(bool& serviceDue) {
    bool moved = false;
    for (auto& installed : uarts) {
        moved |= installed.uart->exchange();
        serviceDue |= installed.uart->receivedSinceService() >= SERVICE_RECEIVED;
    }
    return moved;
}

bool serviceAll(bool idle) {
    bool did = false;
    // By index: a peripheral may add or remove peripherals while serviced.
    for (size_t i = 0; i < uarts.size(); ++i) did |= uarts[i].uart->service(idle);
    for (size_t i = 0; i < peripherals.size(); ++i) did |= peripherals[i]->service(idle);
    return did;
}

// `micros`, or less when a paced UART's line is due sooner.
uint32_t untilLineDue(uint32_t micros) {
    uint64_t next = UINT64_MAX;
    for (auto& installed : uarts) next = std::min(next, installed.uart->nextEvent());
    if (next == UINT64_MAX) return micros;
    const uint64_t now = machineMicros();
    return next <= now ? 0 : static_cast<uint32_t>(std::min<uint64_t>(micros, next - now));
}

timespec asTimespec(uint32_t micros) {
    return {static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000) * 1000};
}

// Waits up to `micros` for something to happen; returns true when something
// did. `waited` tells whether the machine actually idled.
bool waitForActivity(uint32_t micros, bool& waited) {
    waited = false;
    if (serviceAll(false) | deliverInterrupts()) return true;
    micros = untilLineDue(micros);
    timespec timeout = asTimespec(micros);
    int ready = 0;
    Clock& machineClock = clock();
    if (machineClock.sleepsWhenIdle()) {
        waitDescriptors.clear();
        for (auto& installed : uarts) installed.uart->addPollFds(waitDescriptors);
        for (Peripheral* peripheral : peripherals) peripheral->addPollFds(waitDescriptors);
        ready = ppoll(waitDescriptors.data(), waitDescriptors.size(), &timeout, nullptr);
        descriptorReady = ready != 0;  // an interrupted wait may have missed one
    } else {
        machineClock.idle(micros);
        descriptorReady = true;  // nothing was polled, so nothing is known quiet
    }
    waited = true;
    if (serviceAll(true) | deliverInterrupts()) return true;
    // Woken for nothing: a descriptor that stays ready (a hang-up, say) must
    // not make the machine spin, so the wait is taken in full, or until a
    // paced line is due (the character the wake brought may have started).
    if (ready > 0) {
        timeout = asTimespec(untilLineDue(micros));
        ppoll(nullptr, 0, &timeout, nullptr);
    }
    return false;
}

uint64_t microsSince(uint64_t start) {
    return (clock().microsSinceMidnight() + MICROS_PER_DAY - start) % MICROS_PER_DAY;
}

}  // namespace

Uart* installUart(uint16_t base, int irq, UartModel model, std::unique_ptr<SerialLink> link) {
    removeUart(base);
    auto uart = std::make_unique<Uart>(model, std::move(link));
    uart->setIrq(irq);
    Uart* installed = uart.get();
    mapPorts(base, UART_PORTS, installed);
    uarts.push_back({base, std::move(uart)});
    return installed;
}

void removeUart(uint16_t base) {
    auto found = std::find_if(uarts.begin(), uarts.end(), [base](const InstalledUart& u) { return u.base == base; });
    if (found == uarts.end()) return;
    unmapPorts(base, UART_PORTS);
    uarts.erase(found);
}

Uart* uartAt(uint16_t base) {
    for (auto& installed : uarts) {
        if (installed.base == base) return installed.uart.get();
    }
    return nullptr;
}

void addPeripheral(Peripheral* peripheral) {
    if (std::find(peripherals.begin(), peripherals.end(), peripheral) == peripherals.end()) {
        peripherals.push_back(peripheral);
    }
}

void removePeripheral(Peripheral* peripheral) {
    peripherals.erase(std::remove(peripherals.begin(), peripherals.end(), peripheral), peripherals.end());
}

void machinePoint(Activity activity) {
    // Something arrived, left or was delivered: the machine is not quiet.
    bool serviceDue = ++pointsSinceService >= SERVICE_INTERVAL;
    bool happened = exchangeAll(serviceDue);
    if (serviceDue) {
        pointsSinceService = 0;
        happened |= serviceAll(false);
    }
    if (interruptDue()) happened |= deliverInterrupts();
    // The program's own work between its polls (drawing, files) ends a run of
    // empty polls.
    if (happened || activity == Activity::Work) {
        emptyPolls = 0;
        return;
    }
    if (++emptyPolls < IDLE_POLLS) return;
    emptyPolls = IDLE_POLLS;  // until real work, every further empty poll waits
    bool waited;
    if (waitForActivity(IDLE_WAIT_MICROS, waited)) emptyPolls = 0;
}

void idleWait(uint32_t micros) {
    bool waited;
    if (waitForActivity(micros, waited)) emptyPolls = 0;
}

bool waitFoundDescriptorReady() { return descriptorReady; }

void delayMicros(uint64_t micros) {
    uint64_t start = clock().microsSinceMidnight();
    for (;;) {
        machinePoint(Activity::Work);
        uint64_t elapsed = microsSince(start);
        if (elapsed >= micros) return;
        uint64_t before = clock().microsSinceMidnight();
        bool waited;
        waitForActivity(static_cast<uint32_t>(std::min<uint64_t>(micros - elapsed, IDLE_WAIT_MICROS)), waited);
        // A manual clock that stands still would never let the delay end.
        if (waited && !clock().sleepsWhenIdle() && clock().microsSinceMidnight() == before) return;
    }
}

void sleepUntil(uint64_t until) {
    const uint64_t now = machineMicros();
    if (until <= now) return;
    const uint64_t micros = std::min<uint64_t>(until - now, IDLE_WAIT_MICROS);
    Clock& machineClock = clock();
    if (!machineClock.sleepsWhenIdle()) {
        machineClock.idle(static_cast<uint32_t>(micros));
        return;
    }
    timespec pause{0, static_cast<long>(micros) * 1000};
    nanosleep(&pause, nullptr);
}

void resetMachine() {
    uarts.clear();
    peripherals.clear();
    resetBus();
    resetInterrupts();
    setClock(nullptr);
    keyboard::resetKeyboard();
    video::setMonochrome(false);
    video::resetVideo();
    setToneSink(nullptr);
    speaker::toneOff();
    dos::resetDos();
    setMachineType(MachineType::AT);
    setCommandInterpreter(nullptr);
    pointsSinceService = 0;
    emptyPolls = 0;
    descriptorReady = true;
}

}  // namespace pc
