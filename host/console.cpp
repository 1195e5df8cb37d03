/*
 * Connects the emulated PC to the user's terminal. start takes the terminal and registers the
 * console as a machine peripheral, as the speaker's tone sink and as the command interpreter. The
 * machine then calls service at interrupt points, and service handles shutdown signals, repaints
 * after a resume or resize, turns terminal bytes into PC keys queued in pendingKeys_ for the BIOS
 * buffer, and pushes out pending escape sequences. A new frame is drawn at most every
 * FRAME_MICROS, and only once the previous output has been fully taken. run hands the terminal to
 * a child program and then takes it back, and activeConsole keeps more than one console from
 * running at a time.
 */
#include "host/console.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "host/console_shell.h"
#include "host/terminal_state.h"
#include "host/terminal_state_signals.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "pc/speaker.h"

namespace host {

namespace {

// Keys decoded ahead of the BIOS buffer; beyond this the terminal keeps them.
constexpr size_t MAX_PENDING_KEYS = 32;

// Set by start and cleared by stop; a second console's start fails while this is set.
Console* activeConsole = nullptr;

// The monotonic clock is used so that changes to the wall clock cannot stall or rush frames and
// key reads.
uint64_t monotonicMicros() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000 + static_cast<uint64_t>(ts.tv_nsec) / 1000;
}

void leaveAtExit() { terminal::leave(); }

}  // namespace

Console::Console() = default;

Console::~Console() { stop(); }

bool Console::start(std::string& error) {
    // Starting a console that is already running is a no-op that reports success.
    if (running_) return true;
    if (activeConsole) {
        error = "the console is already in use";
        return false;
    }
    std::string charset;
    // This check and terminal::open come before anything else, so a failure leaves the terminal
    // untouched.
    if (!terminal::localeIsUtf8(charset)) {
        error = "Tallyterm shows the PC's characters in UTF-8, but the locale's character set is " + charset +
                "; please use a UTF-8 locale (for example LANG=C.UTF-8)";
        return false;
    }
    if (!terminal::open(error)) return false;

    const char* speakerSetting = std::getenv("TLYT_SPEAKER");
    std::string speakerError;
    // Without the variable, "auto" is used. A bad setting is only reported, and speaker_ may then
    // be null, which the code below checks.
    speaker_ = makeSpeaker(speakerSetting ? speakerSetting : "auto", speakerError);
    if (!speakerError.empty()) std::fprintf(stderr, "Tallyterm: %s; the speaker stays silent.\n", speakerError.c_str());

    const char* term = std::getenv("TERM");
    decoder_ = std::make_unique<KeyDecoder>(term, true);
    renderer_ = std::make_unique<Renderer>(colourDepthFor(term, std::getenv("COLORTERM")), cursorStyleFor(term));
    static bool leaveRegistered = false;
    // The flag is set only if atexit succeeds, so a failed registration is tried again on the next
    // start.
    if (!leaveRegistered) leaveRegistered = std::atexit(leaveAtExit) == 0;

    terminal::installSignalHandlers();
    terminal::enter();
    running_ = true;
    activeConsole = this;
    shuttingDown_ = false;
    inputClosed_ = false;
    // Setting this to zero makes the next service draw at once, since now minus 0 is at least
    // FRAME_MICROS.
    lastFrame_ = 0;
    checkSize();

    pc::addPeripheral(this);
    if (speaker_) {
        pc::setToneSink(speaker_.get());
        pc::addPeripheral(speaker_.get());
    }
    pc::setCommandInterpreter(this);
    return true;
}

void Console::stop() {
    if (!running_) return;
    pc::removePeripheral(this);
    if (speaker_) {
        pc::setToneSink(nullptr);
        pc::removePeripheral(speaker_.get());
    }
    pc::setCommandInterpreter(nullptr);
    // Pending output is written out before the alternate screen is left, so it never lands on the
    // user's own screen.
    finishOutput();
    std::fflush(nullptr);  // the program's own text is shown once the screen is back
    terminal::leave();
    terminal::removeSignalHandlers();
    terminal::close();
    speaker_.reset();
    decoder_.reset();
    renderer_.reset();
    pendingKeys_.clear();
    running_ = false;
    activeConsole = nullptr;
}

bool Console::service(bool idle) {
    if (!running_) return false;
    int signo = terminal::takeShutdownSignal();
    // A closed input is treated as SIGHUP, but only while no shutdown is under way, so the hook is
    // not called again.
    if (signo == 0 && inputClosed_ && !shuttingDown_) signo = SIGHUP;  // the terminal went away
    if (signo != 0) {
        shutdown(signo);
        // A shutdown hook can keep the console running, and then servicing carries on.
        if (!running_) return true;
    }
    uint64_t now = monotonicMicros();
    if (terminal::takeRedraw()) {
        // Resumed or resized: what was on its way is no longer true.
        output_.clear();
        outputSent_ = 0;
        renderer_->invalidate();
        checkSize();
        lastFrame_ = 0;
    }
    bool did = readKeys(now, idle);
    flushOutput();
    // No frame is drawn while earlier output is still queued, so a slow terminal gets frames no
    // faster than it takes them. At 60 frames per second, FRAME_MICROS is 16666.
    if (output_.empty() && now - lastFrame_ >= FRAME_MICROS) {
        lastFrame_ = now;
        drawFrame();
    }
    return did;
}

void Console::addPollFds(std::vector<pollfd>& fds) const {
    // Once 32 keys are waiting, the terminal is no longer polled, so further input stays in the
    // terminal until the BIOS takes keys.
    if (running_ && !inputClosed_ && pendingKeys_.size() < MAX_PENDING_KEYS) {
        fds.push_back({terminal::fd(), POLLIN, 0});
    }
}

bool Console::deliverKeys() {
    bool did = false;
    // Delivery stops at the first key the BIOS buffer refuses, so the keys keep their order.
    while (!pendingKeys_.empty() && pc::keyboard::pushKey(pendingKeys_.front().ascii, pendingKeys_.front().scan)) {
        pendingKeys_.pop_front();
        did = true;
    }
    return did;
}

bool Console::readKeys(uint64_t now, bool idle) {
    bool did = deliverKeys();
    if (inputClosed_ || pendingKeys_.size() >= MAX_PENDING_KEYS) return did;
    if (idle && !pc::waitFoundDescriptorReady()) {
        lastRead_ = now;  // poll() has just seen the terminal quiet: nothing to read
    } else if (idle || now - lastRead_ >= KEY_READ_MICROS) {
        lastRead_ = now;
        readTerminal(now);
    } else {
        return did;
    }
    // A lone Esc is a key once nothing more came for a moment.
    bool force = now - lastInput_ >= KeyDecoder::ESC_WAIT_MS * 1000ull;
    PcKey key;
    while (pendingKeys_.size() < MAX_PENDING_KEYS && decoder_->next(key, force) == KeyDecoder::Result::Key) {
        pendingKeys_.push_back(key);
    }
    return deliverKeys() || did;
}

void Console::readTerminal(uint64_t now) {
    char buffer[256];
    // Only as much is read as the decoder can hold; with no room, bytes stay in the terminal for a
    // later read.
    size_t room = std::min(decoder_->room(), sizeof buffer);
    if (room == 0) return;
    ssize_t n = read(terminal::fd(), buffer, room);
    if (n > 0) {
        decoder_->feed(buffer, static_cast<size_t>(n));
        lastInput_ = now;
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        inputClosed_ = true;
    }
}

void Console::drawFrame() {
    // While the terminal is too small, the notice from checkSize stays on screen and no frames are
    // drawn.
    if (tooSmall_) return;
    captureFrame(frame_);
    renderer_->render(frame_, output_);
    flushOutput();
}

void Console::flushOutput() {
    while (outputSent_ < output_.size()) {
        ssize_t n = write(terminal::fd(), output_.data() + outputSent_, output_.size() - outputSent_);
        if (n > 0) {
            outputSent_ += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            // output_ is kept, so service draws no new frame until this remainder has gone.
            return;  // the terminal is busy; the rest goes later, before any new frame
        } else {
            break;  // the terminal is gone
        }
    }
    // Reached when all output is sent, and also after a failed write, which drops the rest.
    output_.clear();
    outputSent_ = 0;
}

void Console::finishOutput() {
    terminal::writeAll(output_.data() + outputSent_, output_.size() - outputSent_);
    output_.clear();
    outputSent_ = 0;
}

void Console::checkSize() {
    terminal::size(columns_, rows_);
    // A size of zero in either direction is not treated as small. For example, a terminal with 100
    // columns but fewer rows than pc::video::ROWS is small.
    bool small = columns_ > 0 && rows_ > 0 && (columns_ < pc::video::COLUMNS || rows_ < pc::video::ROWS);
    if (!small) {
        // Growing back from too small makes the renderer redraw everything, because the notice
        // covered the screen.
        if (tooSmall_) renderer_->invalidate();
        tooSmall_ = false;
        return;
    }
    tooSmall_ = true;
    renderer_->invalidate();
    // Leftover frame bytes are written before the notice so that they cannot land on top of it.
    finishOutput();
    char size[64];
    std::snprintf(size, sizeof size, "This one is %dx%d: please make it larger.", columns_, rows_);
    const std::string lines[] = {"Tallyterm needs a terminal of at least 80x25.", size};
    std::string notice = "\x1b[0m\x1b[?25l\x1b[H\x1b[2J";
    // Each notice line is clipped to the terminal's width, and only as many lines are written as
    // there are rows.
    for (int i = 0; i < 2 && i < rows_; ++i) {
        notice += "\x1b[" + std::to_string(i + 1) + "H";
        notice += lines[i].substr(0, static_cast<size_t>(columns_));
    }
    terminal::writeAll(notice.data(), notice.size());
}

void Console::shutdown(int signo) {
    // Only the first signal or closed input acts; later ones are ignored.
    if (shuttingDown_) return;
    shuttingDown_ = true;
    if (shutdownHook_) {
        shutdownHook_(signo);
        return;
    }
    stop();
    // For example, SIGTERM (15) makes the process exit with 143.
    std::exit(128 + signo);
}

int Console::run(const std::string& program) {
    std::string error;
    // When the console is not running, the terminal is not switched, and a start failure is left
    // in error without being printed.
    if (!running_) return runInteractive(program, error);
    finishOutput();
    std::fflush(nullptr);
    terminal::leave();
    // runInteractive returns -1 when the program could not be started, and the reason is then
    // printed on the user's screen.
    int status = runInteractive(program, error);
    if (status < 0) std::fprintf(stderr, "Tallyterm: %s\n", error.c_str());
    terminal::enter();
    // Any half-read sequence is dropped, and the next frame repaints the whole screen, because the
    // child has drawn on the terminal.
    decoder_->clear();
    renderer_->invalidate();
    checkSize();
    lastFrame_ = 0;
    return status;
}

}  // namespace host
