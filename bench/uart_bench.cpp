// Bytes a second through the UART model, each way, between an in-process
// link and a minimal interrupt handler shaped like the program's: loop on
// IIR, drain the receiver by polling LSR, one byte per THRE interrupt, end
// of interrupt, IER toggled for a fresh edge.
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "pc/bus.h"
#include "pc/interrupts.h"
#include "pc/machine.h"
#include "pc/memory_link.h"

namespace {

constexpr uint16_t BASE = 0x3F8;
constexpr int IRQ = 4;
constexpr size_t RING = 16384;
constexpr size_t CHUNK = 65536;

struct Handler {
    uint8_t ring[RING];
    size_t received = 0;  // bytes the handler took from RBR
    size_t toSend = 0;    // bytes the program queued
    size_t sent = 0;      // bytes the handler wrote to THR
} handler;

void serialInterrupt() {
    for (uint8_t id = pc::inb(BASE + 2); !(id & 1); id = pc::inb(BASE + 2)) {
        switch ((id >> 1) & 3) {
        case 3: pc::inb(BASE + 5); break;
        case 2:
            do {
                handler.ring[handler.received++ % RING] = pc::inb(BASE);
            } while ((id & 0xC0) == 0xC0 && (pc::inb(BASE + 5) & 1));
            break;
        case 1:
            if (handler.sent < handler.toSend) {
                pc::outb(BASE, handler.ring[handler.sent++ % RING]);
            } else {
                pc::outb(BASE + 1, 0x0D);
            }
            break;
        default: pc::inb(BASE + 6); break;
        }
    }
    pc::outb(0x20, 0x20);
    uint8_t enabled = pc::inb(BASE + 1);
    pc::outb(BASE + 1, 0);
    pc::outb(BASE + 1, enabled);
}

std::shared_ptr<pc::MemoryFarEnd> open(pc::UartModel model) {
    pc::resetMachine();
    handler = Handler{};
    auto far = std::make_shared<pc::MemoryFarEnd>(4 * CHUNK);
    pc::installUart(BASE, IRQ, model, std::make_unique<pc::MemoryLink>(far));
    pc::setVector(0x0C, serialInterrupt);
    pc::outb(BASE + 3, 0x03);
    if (model == pc::UartModel::U16550A) pc::outb(BASE + 2, 0xC1);
    pc::outb(BASE + 4, 0x0B);
    pc::outb(BASE + 1, 0x0D);
    pc::outb(0x21, pc::inb(0x21) & ~(1 << IRQ));
    return far;
}

// CPU seconds of this process: the figures hold on a busy machine too.
double cpuSeconds() {
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// Far end to handler: the program's only work is its interrupt points.
double receiveRate(pc::UartModel model, size_t total) {
    auto far = open(model);
    std::string chunk(CHUNK, '\0');
    for (size_t i = 0; i < CHUNK; ++i) chunk[i] = static_cast<char>(i * 131 + 7);
    size_t fed = 0;
    double start = cpuSeconds();
    while (handler.received < total) {
        if (fed < total && far->unsent() < CHUNK) {
            far->send(chunk);
            fed += CHUNK;
        }
        pc::machinePoint(pc::Activity::Poll);
    }
    return double(total) / (cpuSeconds() - start) / 1e6;
}

// Handler to far end: the program queues bytes in the ring and starts the
// transmitter when it is idle, as the program's queueChar does.
double transmitRate(pc::UartModel model, size_t total) {
    auto far = open(model);
    size_t arrived = 0;
    double start = cpuSeconds();
    while (arrived < total) {
        pc::CpuFlags flags = pc::saveFlagsAndDisable();
        while (handler.toSend - handler.sent < RING && handler.toSend < total) {
            handler.ring[handler.toSend % RING] = static_cast<uint8_t>(handler.toSend);
            ++handler.toSend;
        }
        if (!(pc::inb(BASE + 1) & 0x02)) pc::outb(BASE + 1, 0x0F);
        pc::restoreFlags(flags);
        pc::machinePoint(pc::Activity::Poll);
        arrived += far->take().size();
    }
    return double(total) / (cpuSeconds() - start) / 1e6;
}

}  // namespace

int main() {
    struct {
        const char* name;
        pc::UartModel model;
        size_t total;
    } runs[] = {
        {"16550A", pc::UartModel::U16550A, size_t(256) << 20},
        {"16450", pc::UartModel::U16450, size_t(64) << 20},
    };
    std::printf("UART model throughput, in-process link <-> minimal interrupt handler (MB per CPU second)\n");
    for (const auto& run : runs) {
        double in = receiveRate(run.model, run.total);
        double out = transmitRate(run.model, run.total);
        std::printf("%-7s  link -> handler %8.1f MB/s   handler -> link %8.1f MB/s\n", run.name, in, out);
    }
    pc::resetMachine();
    return 0;
}
