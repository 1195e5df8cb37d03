// Incoming calls for the built-in modem (TLYT_MODEM_LISTEN): a listening
// TCP socket whose callers the modem rings for and answers.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include <poll.h>

namespace host {

class CallListener {
public:
    // Listens where `where` says: "PORT" (on the loopback address only) or
    // "ADDRESS:PORT" with a numeric address ("0.0.0.0:2323", "[::]:2323").
    // On failure `error` says why and nullptr comes back.
    static std::unique_ptr<CallListener> open(const std::string& where, std::string& error);
    ~CallListener();
    CallListener(const CallListener&) = delete;
    CallListener& operator=(const CallListener&) = delete;

    // True while a caller waits to be answered. Takes the next caller when
    // none waits, and lets go of one that has hung up.
    bool callerWaiting();
    // The waiting caller's connection (a non-blocking socket), handed over,
    // and where it comes from.
    int answer(std::string& from);
    // While the modem is busy, callers are turned away.
    void turnAwayCallers();
    void addPollFds(std::vector<pollfd>& fds) const;

private:
    explicit CallListener(int socket) : listen_(socket) {}
    int listen_;
    int caller_ = -1;
};

}  // namespace host
