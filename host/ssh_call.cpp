// ssh: calls of the built-in modem.
#include "host/ssh_call.h"

#include <unistd.h>

#include "host/link_pty.h"
#include "host/pty_process.h"

namespace host {

namespace {

// What the host is told the terminal is: the emulator's, as on telnet calls.
constexpr char TERMINAL_TYPE[] = "ansi";

// The target as parseSshAddress takes it.
std::string addressText(const DialTarget& target) {
    bool v6 = target.host.find(':') != std::string::npos;
    return std::string("ssh:") + (target.user.empty() ? "" : target.user + "@") +
           (v6 ? "[" + target.host + "]" : target.host) + ":" + std::to_string(target.port);
}

}  // namespace

std::vector<std::string> sshArguments(const DialTarget& target, const SshOptions& options) {
    // What reaches the command line is checked once more, whoever made the
    // target: it must read back as the very same address.
    DialTarget checked;
    if (target.kind != DialTarget::Kind::Ssh || !parseSshAddress(addressText(target), checked) ||
        checked.host != target.host || checked.user != target.user || checked.port != target.port) {
        return {};
    }
    std::vector<std::string> arguments = {
        SshCall::PROGRAM,
        "-t",                               // a terminal session, whatever a config says
        "-e", "none",                       // no escape character: every byte is data
        "-a", "-x",                         // no agent or X11 forwarding to a board
        "-o", "ClearAllForwardings=yes",    // nor any port forwarding
        "-o", "ControlPath=none",           // a connection of its own, ended by the hang-up
    };
    if (!options.configFile.empty()) {
        arguments.insert(arguments.end(), {"-F", options.configFile});
    }
    if (options.connectTimeout > 0) {
        arguments.insert(arguments.end(), {"-o", "ConnectTimeout=" + std::to_string(options.connectTimeout)});
    }
    arguments.insert(arguments.end(), {"-p", std::to_string(target.port)});
    if (!target.user.empty()) arguments.insert(arguments.end(), {"-l", target.user});
    arguments.insert(arguments.end(), {"--", target.host});
    return arguments;
}

std::unique_ptr<SshCall> SshCall::start(const std::vector<std::string>& arguments, std::string& error) {
    if (arguments.empty()) {
        error = "no ssh address";
        return nullptr;
    }
    const std::string program = findOnPath(PROGRAM);
    if (program.empty()) {
        error = std::string(PROGRAM) + " not found (install the OpenSSH client)";
        return nullptr;
    }
    PtyPair pty;
    if (!openTerminalPty(pty, error)) return nullptr;
    std::vector<std::string> environment = currentEnvironment();
    // The host learns what the terminal is, an ANSI one with the PC's own
    // characters: not the user's terminal type, nor a locale (ssh would
    // pass on LANG and LC_*) that promises UTF-8.
    setVariable(environment, "TERM", TERMINAL_TYPE);
    std::erase_if(environment, [](const std::string& variable) {
        return variable.starts_with("LANG=") || variable.starts_with("LANGUAGE=") || variable.starts_with("LC_");
    });
    // Questions go to the terminal, never to a window of their own.
    unsetVariable(environment, "SSH_ASKPASS_REQUIRE");
    pid_t pid = startOnPty(pty.slave, program, arguments, environment, error);
    // Only the client holds the slave side: once it has gone, reading ends.
    ::close(pty.slave);
    if (pid < 0) {
        ::close(pty.master);
        return nullptr;
    }
    std::unique_ptr<SshCall> call(new SshCall());
    call->stream_.reset(pty.master);
    call->pid_ = pid;
    return call;
}

SshCall::~SshCall() {
    stream_.reset(-1);  // hang-up: the client's session gets SIGHUP
    endPtyProcess(pid_, GRACE_MILLIS);
}

void SshCall::service(bool idle) {
    stream_.service(idle);
    if (pid_ > 0 && exitCheck_.due(idle) && reapIfExited(pid_)) {
        // Read what the client wrote last (its farewell or its reason).
        stream_.service(true);
    }
}

}  // namespace host
