// The built-in modem's ssh: calls. The modem runs the system's OpenSSH
// client itself (`ssh`, found on $PATH, started without a shell) on a pty of
// its own, and the call is that pty: the client's host-key question and
// password prompt reach the terminal and are answered there, and once the
// session is up the client takes the pty raw, so every byte passes both
// ways unchanged (no telnet on an ssh call). The call ends when the client
// exits; hanging up ends the client.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include <sys/types.h>

#include "host/fd_link.h"
#include "host/modem_call.h"
#include "host/modem_dial.h"
#include "host/pty_process.h"

namespace host {

struct SshOptions {
    // A client configuration file (TLYT_SSH_CONFIG) used instead of the
    // user's own, passed as -F; empty: the client reads its usual files.
    std::string configFile;
    // Seconds the client waits for the host to answer (S7); 0: its own.
    unsigned connectTimeout = 0;
};

// The client's command line for an ssh: target, program name first: ssh
// -t -e none -a -x -o ControlPath=none [-F FILE] [-o ConnectTimeout=N]
// -p PORT [-l USER] -- HOST. Empty when the target is not an ssh target that
// parseSshAddress would give (a user or host that could be read as an
// option or holds anything but the characters it allows).
std::vector<std::string> sshArguments(const DialTarget& target, const SshOptions& options);

class SshCall : public ModemCall {
public:
    // The program the call runs, looked up on $PATH.
    static constexpr const char* PROGRAM = "ssh";
    // How long the client may take to end after the hang-up before it is
    // killed.
    static constexpr int GRACE_MILLIS = 1000;

    // Starts the client with `arguments` (sshArguments) on a new pty. nullptr
    // with `error` set when there is no pty or no client on $PATH.
    static std::unique_ptr<SshCall> start(const std::vector<std::string>& arguments, std::string& error);
    // The hang-up: the pty is hung up and the client ended and reaped.
    ~SshCall() override;
    SshCall(const SshCall&) = delete;
    SshCall& operator=(const SshCall&) = delete;

    size_t receive(uint8_t* buffer, size_t max) override { return stream_.read(buffer, max); }
    void transmit(const uint8_t* data, size_t count) override { stream_.write(data, count); }
    void service(bool idle) override;
    // The client has exited (or its pty has gone).
    bool closed() const override { return pid_ <= 0 || stream_.ended(); }
    // ... and what it wrote last has been taken.
    bool finished() const override { return closed() && stream_.drained(); }
    bool congested() override { return stream_.congested(); }
    void addPollFds(std::vector<pollfd>& fds) const override { stream_.addPollFds(fds); }
    uint64_t droppedBytes() const override { return stream_.dropped(); }
    const char* protocolName() const override { return "SSH"; }

    // The client's process id while it runs, else -1.
    pid_t pid() const { return pid_; }

private:
    SshCall() = default;

    FdStream stream_;
    pid_t pid_ = -1;
    ExitCheck exitCheck_;
};

}  // namespace host
