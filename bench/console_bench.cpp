// How much drawing costs while text scrolls through video memory.
//
// 1. 10 MB of coloured text as fast as it comes (a host flooding the
//    terminal), once without a console and once with the console drawing
//    into a pseudo-terminal at up to 60 frames a second: the CPU time the
//    console takes at the interrupt points, and the bytes the terminal got
//    per second of scrolling.
// 2. Text at line speeds, one simulated minute each, through the renderer
//    alone: bytes to the terminal and CPU time per second of scrolling.
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "host/console.h"
#include "host/render.h"
#include "pc/machine.h"
#include "pc/video.h"

namespace {

constexpr size_t FLOOD_BYTES = 10u * 1024 * 1024;

double cpuSeconds() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

double wallSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Lines of words in changing colours, as a bulletin board sends them.
std::string sampleText() {
    static const char* words[] = {"the", "modem", "answered", "at", "2400", "baud", "and", "a", "welcome",
                                  "screen", "scrolled", "past", "with", "news", "files", "messages", "door",
                                  "games", "sysop", "caller"};
    std::string text;
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245 + 12345, (seed >> 16) & 0x7FFF; };
    while (text.size() < 64 * 1024) {
        text += static_cast<char>(1 + next() % 15);  // a colour change (attribute byte below 10h)
        size_t length = next() % 79;
        std::string line;
        while (line.size() < length) line += std::string(words[next() % 20]) + " ";
        text += line.substr(0, length) + "\n";
    }
    return text;
}

// Writes text into video memory as a terminal would: rows 0-23 scroll, row
// 24 is a status line; bytes below 10h set the colour.
class Teletype {
public:
    Teletype() {
        pc::video::resetVideo();
        const char status[] = " Tallyterm  Alt-Z Help  ANSI  115200 N81  Online 00:42 ";
        for (size_t i = 0; i < sizeof status - 1; ++i) {
            cell(24, static_cast<int>(i))[0] = static_cast<uint8_t>(status[i]);
            cell(24, static_cast<int>(i))[1] = 0x70;
        }
    }
    void put(char c) {
        if (static_cast<uint8_t>(c) < 0x10) {
            attribute_ = static_cast<uint8_t>(c);
            return;
        }
        if (c == '\n' || column_ == 80) newLine();
        if (c == '\n') return;
        cell(row_, column_)[0] = static_cast<uint8_t>(c);
        cell(row_, column_)[1] = attribute_;
        ++column_;
    }

private:
    static uint8_t* cell(int row, int column) { return pc::video::memory() + (row * 80 + column) * 2; }
    void newLine() {
        column_ = 0;
        if (row_ < 23) {
            ++row_;
            return;
        }
        std::memmove(cell(0, 0), cell(1, 0), 23 * 160);
        for (int c = 0; c < 80; ++c) {
            cell(23, c)[0] = ' ';
            cell(23, c)[1] = 0x07;
        }
    }
    int row_ = 0, column_ = 0;
    uint8_t attribute_ = 0x07;
};

// 10 MB through the teletype, with an interrupt point for each byte.
void flood(const std::string& text) {
    Teletype tty;
    for (size_t done = 0; done < FLOOD_BYTES; done += text.size()) {
        for (char c : text) {
            tty.put(c);
            pc::machinePoint(pc::Activity::Work);
        }
    }
}

struct FloodFigures {
    double headlessCpu, consoleCpu, consoleWall, serviceCpu;
    uint64_t serviceCalls;
};

double clockCost() {
    static const double cost = [] {
        double start = wallSeconds(), sink = 0;
        for (int i = 0; i < 100000; ++i) sink += wallSeconds();
        return (wallSeconds() - start - (sink < 0 ? 1 : 0)) / 100000;
    }();
    return cost;
}

// The console as the machine sees it, with the CPU time it takes counted.
class TimedConsole : public pc::Peripheral {
public:
    explicit TimedConsole(host::Console& console) : console_(console) {}
    // Time inside the console (it never blocks, so this is its CPU time),
    // less what reading the clock itself costs.
    bool service(bool idle) override {
        double start = wallSeconds();
        bool did = console_.service(idle);
        cpu += wallSeconds() - start - clockCost();
        ++calls;
        return did;
    }
    void addPollFds(std::vector<pollfd>& fds) const override { console_.addPollFds(fds); }
    double cpu = 0;
    uint64_t calls = 0;

private:
    host::Console& console_;
};

// In a child that has the pseudo-terminal as its controlling terminal.
[[noreturn]] void floodChild(int slave, int report) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    setenv("TERM", "xterm-256color", 1);
    setenv("COLORTERM", "truecolor", 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("TLYT_SPEAKER", "none", 1);
    std::string text = sampleText();
    FloodFigures f{};
    double cpu = cpuSeconds();
    flood(text);
    f.headlessCpu = cpuSeconds() - cpu;

    host::Console console;
    std::string error;
    if (!console.start(error)) {
        std::fprintf(stderr, "console: %s\n", error.c_str());
        _exit(1);
    }
    TimedConsole timed(console);
    pc::removePeripheral(&console);
    pc::addPeripheral(&timed);
    cpu = cpuSeconds();
    double wall = wallSeconds();
    flood(text);
    f.consoleCpu = cpuSeconds() - cpu;
    f.consoleWall = wallSeconds() - wall;
    f.serviceCpu = timed.cpu;
    f.serviceCalls = timed.calls;
    pc::removePeripheral(&timed);
    console.stop();
    ssize_t n = write(report, &f, sizeof f);
    _exit(n == sizeof f ? 0 : 1);
}

bool floodThroughConsole() {
    int master, slave;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
        std::perror("openpty");
        return false;
    }
    int report[2];
    if (pipe(report) != 0) return false;
    std::fflush(stdout);  // the child must not print it again
    pid_t pid = fork();
    if (pid == 0) {
        close(master);
        close(report[0]);
        floodChild(slave, report[1]);
    }
    close(slave);
    close(report[1]);
    // The terminal: takes everything the console writes, as fast as it comes.
    uint64_t received = 0;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            ssize_t n = read(master, buffer.data(), buffer.size());
            if (n > 0) {
                received += static_cast<uint64_t>(n);
                continue;
            }
        }
        int status;
        if (waitpid(pid, &status, WNOHANG) == pid) break;
    }
    FloodFigures f{};
    bool ok = read(report[0], &f, sizeof f) == sizeof f;
    close(report[0]);
    close(master);
    if (!ok) {
        std::printf("  the console did not run\n");
        return false;
    }
    std::printf("  the program alone:  %.3f s CPU\n", f.headlessCpu);
    std::printf("  with the console:   %.3f s CPU over %.3f s\n", f.consoleCpu, f.consoleWall);
    std::printf("  console (drawing):  %.3f s CPU in %" PRIu64 " services, %.1f%% of the run, %.2f ms per MB\n",
                f.serviceCpu, f.serviceCalls, 100.0 * f.serviceCpu / f.consoleCpu,
                1000.0 * f.serviceCpu / (FLOOD_BYTES / 1048576.0));
    std::printf("  to the terminal:    %" PRIu64 " bytes, %.0f KB per second of scrolling\n", received,
                received / 1024.0 / f.consoleWall);
    return true;
}

// One simulated minute at `bitsPerSecond` (10 bits a character), 60 frames a second.
void paced(const std::string& text, int bitsPerSecond, host::ColourDepth depth) {
    Teletype tty;
    host::Renderer renderer(depth, host::CursorStyle::Decscusr);
    host::Frame frame;
    std::string out;
    uint64_t bytes = 0;
    double cpu = 0;
    size_t at = 0;
    double due = 0;
    for (int f = 0; f < 60 * 60; ++f) {
        for (due += bitsPerSecond / 10.0 / 60.0; due >= 1; due -= 1) {
            tty.put(text[at]);
            at = (at + 1) % text.size();
        }
        double start = cpuSeconds();
        host::captureFrame(frame);
        renderer.render(frame, out);
        cpu += cpuSeconds() - start;
        bytes += out.size();
        out.clear();
    }
    std::printf("  %6d bps: %8.0f bytes/s to the terminal, %6.2f ms CPU per second of scrolling\n",
                bitsPerSecond, bytes / 60.0, cpu * 1000.0 / 60.0);
}

}  // namespace

int main() {
    pc::resetMachine();
    std::printf("Console drawing while 10 MB of text scroll through video memory (24-bit colour):\n");
    bool ok = floodThroughConsole();
    std::string text = sampleText();
    for (host::ColourDepth depth : {host::ColourDepth::TrueColour, host::ColourDepth::Sixteen}) {
        std::printf("Text at line speeds through the renderer (%s):\n",
                    depth == host::ColourDepth::TrueColour ? "24-bit colour" : "16 colours");
        for (int bps : {2400, 9600, 38400, 115200, 1000000}) paced(text, bps, depth);
    }
    return ok ? 0 : 1;
}
