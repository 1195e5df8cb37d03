// lrzsz as the far end of a real link for the interop tests and the
// benchmark: on a socket pair (a process of ours) or through the program's
// own exec: link on a pty, and a link that damages bytes on their way.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "pc/serial_link.h"

namespace transfer::interop {

// Starts `argv` in `dir` with one end of a socket pair as its standard input
// and output (standard error goes nowhere); the other end is the link.
// `lineBytes`, when given, bounds what the pair holds each way.
std::unique_ptr<pc::SerialLink> startOnSocket(const std::vector<std::string>& argv, const std::string& dir,
                                              pid_t& pid, int lineBytes = 0);

// Makes each of `fds` hold at most about `bytes` it has sent.
void limitSendBuffers(std::initializer_list<int> fds, int bytes);

// The exit status of `pid` once it has ended, waiting at most `seconds`;
// -1 when it was ended by a signal, -2 when it had to be killed.
int waitExit(pid_t pid, double seconds);
// True once `pid` has ended (its status is then in `status`).
bool hasExited(pid_t pid, int& status);

// Damages (XOR 55h) every `interval`th byte of a stream, `counter` being the
// bytes of it seen so far; returns how many of `data` it damaged.
size_t damageEvery(uint8_t* data, size_t count, size_t& counter, size_t interval);

// A link that damages one byte (XOR 55h) every `interval` bytes in each
// direction and counts what it passed and what it damaged.
class CorruptingLink : public pc::ForwardingLink {
public:
    CorruptingLink(std::unique_ptr<pc::SerialLink> inner, size_t interval);

    size_t receive(uint8_t* buffer, size_t max) override;
    void transmit(const uint8_t* data, size_t count) override;

    // Bytes damaged so far, towards the UART and from it.
    static inline uint64_t damagedIn = 0;
    static inline uint64_t damagedOut = 0;
    // Bytes passed so far, towards the UART and from it.
    static inline uint64_t passedIn = 0;
    static inline uint64_t passedOut = 0;

private:
    size_t interval_;
    size_t inCount_ = 0;
    size_t outCount_ = 0;
    std::vector<uint8_t> scratch_;
};

}  // namespace transfer::interop
