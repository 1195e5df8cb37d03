// Throughput of Tallyterm's terminal emulator against libvterm and libtsm
// (each on an 80 x 24 screen), fed the same inputs in 4 KiB chunks:
//   plain   60-character lines with CR LF;
//   art     dense colour ANSI art: an SGR change every few glyphs, mostly
//           CP437 bytes B0h-FEh, cursor forward, cursor position and erase
//           in line;
//   region  the same art, each line written at the bottom of a scrolling
//           region that it then scrolls.
// Prints MB/s for each (the best of five rounds that run all three in turn)
// and Tallyterm's ratio to the faster library.
//
// Usage: terminal_bench [MiB per input, default 20]
//        terminal_bench EMULATOR INPUT [MiB]   one run only (EMULATOR: tallyterm,
//                                              vterm, tsm; INPUT: plain, art, region)
// Instructions per byte, the steady figure on a busy machine:
//   valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*feedAll*'
//     terminal_bench tallyterm art 2     (then total Ir / bytes)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "pc/machine.h"
#include "terminal/emulator.h"
#include "ui/screen.h"
#include "ui/scrolling.h"
#include "ui/status.h"

#ifdef TLYT_BENCH_VTERM
#include <vterm.h>
#endif
#ifdef TLYT_BENCH_TSM
#include <libtsm.h>
#endif

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t CHUNK = 4096;
constexpr int ROWS = 24;
constexpr int COLUMNS = 80;

// ---------------------------------------------------------------- inputs

class Random {
public:
    uint32_t next(uint32_t n) {
        state_ = state_ * 1103515245u + 12345u;
        return (state_ >> 16) % n;
    }

private:
    uint32_t state_ = 20240601;
};

std::string plainInput(size_t size) {
    std::string s;
    s.reserve(size + 64);
    Random random;
    while (s.size() < size) {
        for (int i = 0; i < 60; ++i) s.push_back(static_cast<char>(' ' + 1 + random.next(94)));
        s.append("\r\n");
    }
    s.resize(size);
    return s;
}

// Appends printf-style text.
template <typename... Args>
void add(std::string& s, const char* format, Args... args) {
    char text[64];
    const int n = std::snprintf(text, sizeof text, format, args...);
    s.append(text, static_cast<size_t>(n));
}

// One line of art, at most 78 columns, with its escape sequences.
void artLine(std::string& s, Random& random, bool addressed) {
    if (addressed) {
        add(s, "\033[%u;%uH\033[K", 1 + random.next(ROWS), 1 + random.next(20));
    }
    int column = 0;
    while (column < 70) {
        switch (random.next(4)) {
        case 0: add(s, "\033[%um", 30 + random.next(8)); break;
        case 1: add(s, "\033[1;%u;%um", 30 + random.next(8), 40 + random.next(8)); break;
        case 2: add(s, "\033[0;%um", 30 + random.next(8)); break;
        default: add(s, "\033[%um", 40 + random.next(8)); break;
        }
        const int glyphs = 2 + static_cast<int>(random.next(4));
        for (int i = 0; i < glyphs; ++i) {
            const uint32_t r = random.next(8);
            s.push_back(static_cast<char>(r == 0 ? ' ' : r == 1 ? 'A' + random.next(26) : 0xB0 + random.next(0xFE - 0xB0 + 1)));
        }
        column += glyphs;
        if (random.next(6) == 0) {
            const int forward = 1 + static_cast<int>(random.next(3));
            add(s, "\033[%dC", forward);
            column += forward;
        }
    }
    s.append("\033[0m\r\n");
}

std::string artInput(size_t size) {
    std::string s;
    s.reserve(size + 512);
    Random random;
    while (s.size() < size) artLine(s, random, random.next(8) == 0);
    s.resize(size);
    return s;
}

std::string regionInput(size_t size) {
    std::string s = "\033[2;23r";
    s.reserve(size + 512);
    Random random;
    while (s.size() < size) {
        s.append("\033[23;1H");
        artLine(s, random, false);
        if (random.next(8) == 0) s.append("\033[K");
    }
    s.resize(size);
    return s;
}

// ------------------------------------------------------------- emulators

class Emulator {
public:
    virtual ~Emulator() = default;
    virtual void feed(const char* bytes, size_t n) = 0;
};

class Tallyterm : public Emulator {
public:
    Tallyterm() {
        pc::resetMachine();
        app::resetAppState();
        app::appState.screen = ui::initScreen(ui::DEFAULT_VIDEO_MODE, 0);
        ui::createStatusLine(0, 0);
        app::appState.terminalWindow = ui::openWindow(app::appState.screen, 1, 1, COLUMNS, ROWS, 0);
        app::appState.terminalWindow->scrollBack = ui::createScrollBackBuffer(COLUMNS, 0);
        terminal::restartTerminalModule();
        app::initialiseEmulator();
    }
    ~Tallyterm() override {
        terminal::restartTerminalModule();
        ui::destroyWindow(app::appState.terminalWindow, true);
        app::resetAppState();
        ui::destroyStatusLine();
        ui::resetScreenModule();
    }
    void feed(const char* bytes, size_t n) override {
        for (size_t i = 0; i < n; ++i) terminal::terminalFeed(static_cast<uint8_t>(bytes[i]));
    }
};

#ifdef TLYT_BENCH_VTERM
class Vterm : public Emulator {
public:
    Vterm() : vt_(vterm_new(ROWS, COLUMNS)) {
        vterm_set_utf8(vt_, 0);
        vterm_screen_reset(vterm_obtain_screen(vt_), 1);
    }
    ~Vterm() override { vterm_free(vt_); }
    void feed(const char* bytes, size_t n) override { vterm_input_write(vt_, bytes, n); }

private:
    VTerm* vt_;
};
#endif

#ifdef TLYT_BENCH_TSM
class Tsm : public Emulator {
public:
    Tsm() {
        tsm_screen_new(&screen_, nullptr, nullptr);
        tsm_screen_resize(screen_, COLUMNS, ROWS);
        tsm_vte_new(&vte_, screen_, ignoreReply, nullptr, nullptr, nullptr);
    }
    ~Tsm() override {
        tsm_vte_unref(vte_);
        tsm_screen_unref(screen_);
    }
    void feed(const char* bytes, size_t n) override { tsm_vte_input(vte_, bytes, n); }

private:
    static void ignoreReply(tsm_vte*, const char*, size_t, void*) {}
    tsm_screen* screen_ = nullptr;
    tsm_vte* vte_ = nullptr;
};
#endif

Emulator* makeEmulator(const std::string& name) {
    if (name == "tallyterm") return new Tallyterm;
#ifdef TLYT_BENCH_VTERM
    if (name == "vterm") return new Vterm;
#endif
#ifdef TLYT_BENCH_TSM
    if (name == "tsm") return new Tsm;
#endif
    return nullptr;
}

std::string makeInput(const std::string& name, size_t size) {
    if (name == "plain") return plainInput(size);
    if (name == "art") return artInput(size);
    if (name == "region") return regionInput(size);
    return std::string();
}

// The whole input in 4 KiB chunks (the function callgrind collects in).
__attribute__((noinline)) void feedAll(Emulator& emulator, const std::string& input) {
    for (size_t at = 0; at < input.size(); at += CHUNK)
        emulator.feed(input.data() + at, std::min(CHUNK, input.size() - at));
}

// MB/s of one run; 0 when the emulator is not built in.
double throughput(const std::string& emulatorName, const std::string& input) {
    Emulator* emulator = makeEmulator(emulatorName);
    if (emulator == nullptr) return 0;
    const Clock::time_point start = Clock::now();
    feedAll(*emulator, input);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    delete emulator;
    return static_cast<double>(input.size()) / 1e6 / seconds;
}

// Rounds in which every emulator runs once, in turn, each keeping its best:
// a busy spell on a shared machine then slows one round of all three rather
// than one emulator's every run.
constexpr int ROUNDS = 5;
constexpr const char* EMULATORS[] = {"tallyterm", "vterm", "tsm"};

std::vector<double> bestThroughputs(const std::string& input) {
    std::vector<double> best(std::size(EMULATORS), 0.0);
    for (int round = 0; round < ROUNDS; ++round) {
        for (size_t i = 0; i < best.size(); ++i) best[i] = std::max(best[i], throughput(EMULATORS[i], input));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3) {
        const size_t mib = argc >= 4 ? std::strtoul(argv[3], nullptr, 10) : 20;
        const std::string input = makeInput(argv[2], mib << 20);
        Emulator* emulator = makeEmulator(argv[1]);
        if (emulator == nullptr || input.empty()) {
            std::fprintf(stderr, "unknown emulator or input\n");
            return 2;
        }
        const Clock::time_point start = Clock::now();
        feedAll(*emulator, input);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        delete emulator;
        std::printf("%s %s: %zu bytes, %.1f MB/s\n", argv[1], argv[2], input.size(),
                    static_cast<double>(input.size()) / 1e6 / seconds);
        return 0;
    }
    const size_t mib = argc >= 2 ? std::strtoul(argv[1], nullptr, 10) : 20;
    std::printf("%-8s %12s %12s %12s %10s\n", "input", "Tallyterm", "libvterm", "libtsm", "ratio");
    for (const char* name : {"plain", "art", "region"}) {
        const std::string input = makeInput(name, mib << 20);
        const std::vector<double> best = bestThroughputs(input);
        const double ours = best[0], vterm = best[1], tsm = best[2];
        const double faster = std::max(vterm, tsm);
        std::printf("%-8s %8.1f MB/s %7.1f MB/s %7.1f MB/s %9.2fx\n", name, ours, vterm, tsm,
                    faster > 0 ? ours / faster : 0.0);
    }
    return 0;
}
