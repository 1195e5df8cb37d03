// Fuzz target: the built-in modem's command line. The input is typed at the
// modem in command mode, byte by byte, as the terminal sends it; every
// complete line runs, a dial string is resolved against a small phonebook
// (and its address read), and the result is worded as the modem reports it.
// A dial that names something counts as a call that is up, so that the
// commands for a call in progress are reached too. For an ssh: address the
// client's command line is made (never run) and checked: nothing of the
// dial string may stand where ssh would read an option.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "host/modem_commands.h"
#include "host/modem_dial.h"
#include "host/modem_line_editor.h"
#include "host/modem_results.h"
#include "host/ssh_call.h"

namespace {

constexpr uint32_t CONNECT_SPEED = 38400;

// A phonebook file for the process's whole run, removed at its end. The
// current directory stays as it is: libFuzzer's paths may be relative to it.
class Phonebook {
public:
    Phonebook() {
        char name[] = "/tmp/tlyt-modem-fuzz-XXXXXX";
        const int fd = mkstemp(name);
        if (fd < 0) std::abort();
        close(fd);
        path_ = name;
        std::ofstream(path_) << "# numbers the fuzzer may dial\n"
                                "5551234 bbs.example.org:2323\n"
                                "555-0199   [::1]:23\n"
                                "911 localhost\n"
                                "5550022 ssh:guest@bbs.example.org:2222\n"
                                "5550023 ssh:-oProxyCommand=x@host\n"
                                "12 \n";
    }
    ~Phonebook() { std::remove(path_.c_str()); }
    Phonebook(const Phonebook&) = delete;
    Phonebook& operator=(const Phonebook&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The ssh command line for `target`: its last two words are "--" and the
// host, and every word the dial string gave is a plain name or number.
void checkSshArguments(const host::DialTarget& target) {
    const std::vector<std::string> arguments = host::sshArguments(target, {});
    if (arguments.size() < 3 || arguments[arguments.size() - 2] != "--" || arguments.back() != target.host) {
        std::abort();
    }
    for (const std::string* word : {&target.host, &target.user}) {
        if (!word->empty() && word->front() == '-') std::abort();
        for (char c : *word) {
            const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                               c == '.' || c == '-' || c == '_' || c == ':';
            if (!plain) std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Phonebook phonebook;
    const std::string& book = phonebook.path();
    host::ModemSettings settings;
    host::CommandLineEditor editor;
    host::CallState call;
    std::string echo;
    std::string reported;
    for (size_t i = 0; i < size; ++i) {
        const host::CommandLineEditor::Event event = editor.feed(data[i], settings, echo);
        if (event == host::CommandLineEditor::Event::TooLong) {
            reported += host::resultText(host::ModemResult::Error, 0, settings);
        }
        if (event != host::CommandLineEditor::Event::Line) continue;
        if (editor.line().size() > host::CommandLineEditor::MAX_LINE) std::abort();
        host::CommandOutcome outcome = host::runCommands(editor.line(), settings, call);
        reported += outcome.text;
        if (outcome.hangUp) call = {};
        host::ModemResult result = outcome.result;
        if (outcome.next == host::CommandOutcome::Next::Dial) {
            host::DialTarget target;
            if (host::resolveDialString(outcome.dialString, book, target)) {
                if (target.kind == host::DialTarget::Kind::Ssh) checkSshArguments(target);
                call.up = true;
                call.description = target.host + ":" + std::to_string(target.port);
                result = host::ModemResult::Connect;
            } else {
                result = host::ModemResult::NoDialtone;
            }
        } else if (outcome.next == host::CommandOutcome::Next::Online) {
            result = host::ModemResult::Connect;
        }
        reported += host::resultText(result, CONNECT_SPEED, settings);
    }
    return 0;
}
