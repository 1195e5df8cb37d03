// The console: the PC's screen and keyboard in the user's Linux terminal,
// the speaker on the sound device, and the shell hand-over.
//
// main() starts one Console, which installs itself as a machine peripheral
// (keys in, screen out, serviced at interrupt points), as the speaker's tone
// sink and as the command interpreter, and handles the terminal's signals.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/keys.h"
#include "host/render.h"
#include "host/speaker.h"
#include "pc/machine.h"

namespace host {

class Console : public pc::Peripheral, public pc::CommandInterpreter {
public:
    // Frames drawn at most this often; changes show at the latest then.
    static constexpr uint64_t FRAME_MICROS = 1000000 / 60;
    // While the program is busy, input is looked at no more often than this.
    static constexpr uint64_t KEY_READ_MICROS = 1000;

    Console();
    ~Console() override;
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    // Takes the user's terminal for the PC: checks for a terminal and a
    // UTF-8 locale (false with `error`, nothing changed, when either is
    // missing), sets up the speaker from TLYT_SPEAKER (a bad value is reported
    // on standard error and leaves the speaker silent), then raw mode, the
    // alternate screen and the signal handlers. Only one console runs at a time.
    bool start(std::string& error);
    // Gives everything back, the terminal exactly as it was. Also happens by
    // itself at exit() and on a crash.
    void stop();
    bool running() const { return running_; }

    // Runs the program's orderly shutdown when SIGTERM, SIGHUP or SIGINT
    // arrives or the terminal goes away: called once, at an interrupt point,
    // with the signal number. Without a hook, the console is stopped and the
    // process exits with 128 + signal.
    void setShutdownHook(std::function<void(int signo)> hook) { shutdownHook_ = std::move(hook); }

    // pc::Peripheral
    bool service(bool idle) override;
    void addPollFds(std::vector<pollfd>& fds) const override;
    // pc::CommandInterpreter: the terminal goes back to the user while
    // `program` runs, then the PC's screen returns.
    int run(const std::string& program) override;

private:
    bool readKeys(uint64_t now, bool idle);
    void readTerminal(uint64_t now);
    bool deliverKeys();
    void drawFrame();
    // Writes what the terminal takes now without waiting.
    void flushOutput();
    // Writes all that is left, waiting for the terminal if need be.
    void finishOutput();
    void checkSize();
    void shutdown(int signo);

    bool running_ = false;
    std::unique_ptr<KeyDecoder> decoder_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<Speaker> speaker_;
    std::function<void(int)> shutdownHook_;
    bool shuttingDown_ = false;

    std::deque<PcKey> pendingKeys_;  // decoded, waiting for room in the BIOS buffer
    bool inputClosed_ = false;
    uint64_t lastRead_ = 0;
    uint64_t lastInput_ = 0;

    Frame frame_{};
    std::string output_;   // escape sequences not yet taken by the terminal
    size_t outputSent_ = 0;
    uint64_t lastFrame_ = 0;
    bool tooSmall_ = false;
    int columns_ = 0, rows_ = 0;
};

}  // namespace host
