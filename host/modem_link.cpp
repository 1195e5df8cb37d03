// The `modem` link: a Hayes-compatible modem on the UART's line side that
// dials hosts over the network. In command mode it answers AT commands; a
// dial connects to the host named by the dial string (over TCP, or through
// the system's ssh client for an ssh: address), and, when it listens, an
// incoming call rings and is answered; online, data passes both ways until
// the escape (+++), ATH, a drop of DTR or the other side's close.
// Online, the modem keeps RTS/CTS flow control with the program: while RTS
// is low the host's data waits in the call, and CTS drops while the call's
// output backs up. Its own words (echo, result codes) are always passed.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/machine_time.h"
#include "host/modem_commands.h"
#include "host/modem_dial.h"
#include "host/modem_escape.h"
#include "host/modem_line_editor.h"
#include "host/modem_link.h"
#include "host/modem_listener.h"
#include "host/net_connection.h"
#include "host/net_connector.h"
#include "host/ssh_call.h"

namespace host {

namespace {

constexpr uint64_t MICROS_PER_SECOND = 1000000;
// An incoming call rings every six seconds, RI up for the first two.
constexpr uint64_t RING_PERIOD = 6 * MICROS_PER_SECOND;
constexpr uint64_t RING_ON = 2 * MICROS_PER_SECOND;

// "host:port", an IPv6 address in brackets, as ATI1 names the call.
std::string hostAndPort(const DialTarget& target) {
    bool bracket = target.host.find(':') != std::string::npos;
    return (bracket ? "[" + target.host + "]" : target.host) + ":" + std::to_string(target.port);
}

class ModemLink : public pc::SerialLink {
public:
    explicit ModemLink(std::unique_ptr<CallListener> listener) : listener_(std::move(listener)) {}

    size_t receive(uint8_t* buffer, size_t max) override;
    void transmit(const uint8_t* data, size_t count) override;
    pc::ModemLines modemLines() override;
    void setModemControl(bool dtr, bool rts) override;
    void setLineFormat(const pc::LineFormat& format) override;
    void service(bool idle) override;
    void addPollFds(std::vector<pollfd>& fds) const override;
    uint64_t droppedBytes() const override;

private:
    enum class Mode { Command, Dialing, Online };

    void commandByte(uint8_t byte);
    void runLine(const std::string& line);
    void dial(const std::string& dialString);
    void dialSsh(const DialTarget& target);
    void serviceDial();
    void serviceListener();
    void answer();
    void goOnline();
    void endCall();
    void report(ModemResult result);

    ModemSettings settings_;
    CommandLineEditor editor_;
    EscapeDetector escape_;
    MachineTime time_;
    Mode mode_ = Mode::Command;
    std::unique_ptr<NetConnector> connector_;
    uint64_t dialStart_ = 0;
    NetProtocol dialProtocol_ = NetProtocol::Automatic;
    std::string callAddress_;
    std::unique_ptr<ModemCall> call_;
    std::string toTerminal_;  // echo and results not yet read
    size_t toTerminalPos_ = 0;
    uint32_t speed_ = 9600;
    bool dtr_ = false;
    bool rts_ = true;  // until the program drives the line
    uint64_t droppedBefore_ = 0;  // by calls already ended
    std::unique_ptr<CallListener> listener_;
    bool ringing_ = false;
    uint64_t ringStart_ = 0;
    uint64_t nextRing_ = 0;
};

size_t ModemLink::receive(uint8_t* buffer, size_t max) {
    if (toTerminal_.empty()) return mode_ == Mode::Online && rts_ ? call_->receive(buffer, max) : 0;
    // The modem's own words come before anything more from the host.
    size_t count = std::min(max, toTerminal_.size() - toTerminalPos_);
    std::memcpy(buffer, toTerminal_.data() + toTerminalPos_, count);
    toTerminalPos_ += count;
    if (toTerminalPos_ == toTerminal_.size()) {
        toTerminal_.clear();
        toTerminalPos_ = 0;
    }
    return count;
}

void ModemLink::transmit(const uint8_t* data, size_t count) {
    if (mode_ == Mode::Online) {
        // The clock is read only for bytes that may be part of an escape.
        if (escape_.mayEscape(data, count, settings_)) {
            uint64_t now = time_.now();
            for (size_t i = 0; i < count; ++i) escape_.sent(data[i], now, settings_);
        } else {
            escape_.sentData();
        }
        call_->transmit(data, count);  // the escape characters go to the host too
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        if (mode_ == Mode::Dialing) {
            // A key pressed while dialing abandons the call.
            connector_.reset();
            mode_ = Mode::Command;
            report(ModemResult::NoCarrier);
        } else {
            commandByte(data[i]);
        }
    }
}

pc::ModemLines ModemLink::modemLines() {
    bool carrier = call_ != nullptr || !settings_.dcdFollowsCarrier;
    bool ring = ringing_ && (time_.now() - ringStart_) % RING_PERIOD < RING_ON;
    bool clear = mode_ != Mode::Online || !call_->congested();
    return {clear, true, ring, carrier};
}

void ModemLink::setModemControl(bool dtr, bool rts) {
    rts_ = rts;
    bool dropped = dtr_ && !dtr;
    dtr_ = dtr;
    if (!dropped) return;
    switch (settings_.dtrMode) {
    case 1:
        if (mode_ == Mode::Online) {
            mode_ = Mode::Command;
            report(ModemResult::Ok);
        }
        break;
    case 2:
        if (call_ || connector_) {
            endCall();
            report(ModemResult::NoCarrier);
        }
        break;
    case 3:
        endCall();
        settings_ = ModemSettings{};
        break;
    default:
        break;
    }
}

void ModemLink::setLineFormat(const pc::LineFormat& format) {
    speed_ = format.divisor == 0 ? 115200 : 115200 / format.divisor;
}

void ModemLink::service(bool idle) {
    if (mode_ == Mode::Dialing) serviceDial();
    serviceListener();
    if (!call_) return;
    if (mode_ == Mode::Online) {
        uint64_t now = time_.now();
        escape_.tick(now);
        if (escape_.complete(now, settings_)) {
            mode_ = Mode::Command;
            report(ModemResult::Ok);
        }
    }
    call_->service(idle);
    // Online, the call ends once the host's last bytes have been read; in
    // command mode, as soon as the host has gone.
    if (mode_ == Mode::Online ? call_->finished() : call_->closed()) {
        endCall();
        report(ModemResult::NoCarrier);
    }
}

void ModemLink::addPollFds(std::vector<pollfd>& fds) const {
    if (listener_) listener_->addPollFds(fds);
    if (connector_) connector_->addPollFds(fds);
    if (call_) call_->addPollFds(fds);
}

uint64_t ModemLink::droppedBytes() const {
    return droppedBefore_ + (call_ ? call_->droppedBytes() : 0);
}

void ModemLink::commandByte(uint8_t byte) {
    std::string echo;
    CommandLineEditor::Event event = editor_.feed(byte, settings_, echo);
    toTerminal_ += echo;
    if (event == CommandLineEditor::Event::Line) runLine(editor_.line());
    if (event == CommandLineEditor::Event::TooLong) report(ModemResult::Error);
}

void ModemLink::runLine(const std::string& line) {
    CallState call{call_ != nullptr, {}};
    if (call_) {
        call.description = "CONNECTED TO " + callAddress_ + ", " + call_->protocolName();
    }
    CommandOutcome outcome = runCommands(line, settings_, call);
    toTerminal_ += outcome.text;
    if (outcome.hangUp) endCall();
    switch (outcome.next) {
    case CommandOutcome::Next::Result:
        report(outcome.result);
        break;
    case CommandOutcome::Next::Dial:
        dial(outcome.dialString);
        break;
    case CommandOutcome::Next::Online:
        goOnline();
        break;
    case CommandOutcome::Next::Answer:
        if (listener_ && listener_->callerWaiting()) {
            answer();
        } else {
            report(ModemResult::NoCarrier);
        }
        break;
    }
}

void ModemLink::dial(const std::string& dialString) {
    DialTarget target;
    const char* phonebook = std::getenv("TLYT_PHONEBOOK");
    if (!resolveDialString(dialString, phonebook ? phonebook : "", target)) {
        report(ModemResult::NoDialtone);
        return;
    }
    if (target.kind == DialTarget::Kind::Ssh) {
        dialSsh(target);
        return;
    }
    callAddress_ = hostAndPort(target);
    connector_ = std::make_unique<NetConnector>(target.host, target.port);
    dialStart_ = time_.now();
    dialProtocol_ = settings_.protocol;
    mode_ = Mode::Dialing;
    serviceDial();
}

// The call is up as soon as the client runs: its questions (the host's key,
// a password) come on the call, for the terminal to answer.
void ModemLink::dialSsh(const DialTarget& target) {
    SshOptions options;
    const char* config = std::getenv("TLYT_SSH_CONFIG");
    options.configFile = config ? config : "";
    options.connectTimeout = settings_.s[S_CARRIER_WAIT];
    std::string error;
    std::unique_ptr<SshCall> call = SshCall::start(sshArguments(target, options), error);
    if (!call) {
        toTerminal_ += infoText(error, settings_);
        report(ModemResult::NoCarrier);
        return;
    }
    callAddress_ = (target.user.empty() ? "" : target.user + "@") + hostAndPort(target);
    call_ = std::move(call);
    goOnline();
}

void ModemLink::serviceDial() {
    ModemResult failure;
    switch (connector_->poll()) {
    case NetConnector::Status::Connected:
        call_ = std::make_unique<NetConnection>(connector_->takeSocket(), dialProtocol_);
        connector_.reset();
        goOnline();
        return;
    case NetConnector::Status::Working:
        if (time_.now() - dialStart_ < settings_.s[S_CARRIER_WAIT] * MICROS_PER_SECOND) return;
        failure = ModemResult::NoAnswer;
        break;
    case NetConnector::Status::Unresolvable:
        failure = ModemResult::NoDialtone;
        break;
    case NetConnector::Status::Refused:
        failure = ModemResult::Busy;
        break;
    default:
        failure = ModemResult::NoCarrier;
        break;
    }
    connector_.reset();
    mode_ = Mode::Command;
    report(failure);
}

void ModemLink::serviceListener() {
    if (!listener_) return;
    uint8_t& rings = settings_.s[S_RING_COUNT];
    if (call_ || connector_ || !listener_->callerWaiting()) {
        if (call_ || connector_) listener_->turnAwayCallers();
        if (ringing_) rings = 0;
        ringing_ = false;
        return;
    }
    uint64_t now = time_.now();
    if (!ringing_) {
        ringing_ = true;
        ringStart_ = nextRing_ = now;
        rings = 0;
    }
    if (now < nextRing_) return;
    nextRing_ += RING_PERIOD;
    if (rings < 255) ++rings;
    report(ModemResult::Ring);
    if (settings_.s[S_ANSWER_RINGS] > 0 && rings >= settings_.s[S_ANSWER_RINGS]) answer();
}

void ModemLink::answer() {
    int socket = listener_->answer(callAddress_);
    ringing_ = false;
    settings_.s[S_RING_COUNT] = 0;
    call_ = std::make_unique<NetConnection>(socket, settings_.protocol);
    goOnline();
}

void ModemLink::goOnline() {
    mode_ = Mode::Online;
    report(ModemResult::Connect);
    escape_.restart(time_.now());
}

void ModemLink::endCall() {
    connector_.reset();
    if (call_) droppedBefore_ += call_->droppedBytes();
    call_.reset();
    mode_ = Mode::Command;
}

void ModemLink::report(ModemResult result) {
    toTerminal_ += resultText(result, speed_, settings_);
}

}  // namespace

std::unique_ptr<pc::SerialLink> makeModemLink() {
    std::unique_ptr<CallListener> listener;
    const char* where = std::getenv("TLYT_MODEM_LISTEN");
    if (where && *where) {
        std::string error;
        listener = CallListener::open(where, error);
        if (!listener) {
            std::fprintf(stderr, "tallyterm: TLYT_MODEM_LISTEN=\"%s\": %s; the modem takes no calls\n",
                         where, error.c_str());
        }
    }
    return std::make_unique<ModemLink>(std::move(listener));
}

}  // namespace host
