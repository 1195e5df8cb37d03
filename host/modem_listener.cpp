/*
 * Opens a non-blocking TCP listening socket for the modem's incoming calls and hands its callers
 * over one at a time. callerWaiting keeps at most one accepted caller in caller_. It peeks to
 * check that the caller is still connected, and otherwise accepts the next one. answer hands that
 * socket over and forgets it, and turnAwayCallers closes it along with every pending connection.
 * The listening socket stays open until destruction and is the only descriptor addPollFds offers.
 */
#include "host/modem_listener.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include "host/modem_dial.h"

namespace host {

namespace {

// Non-blocking, so it returns -1 at once when no connection is pending; the accepted socket is
// itself non-blocking and closed on exec.
int acceptCaller(int listenSocket) {
    return accept4(listenSocket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
}

// Formats the remote end numerically as HOST:PORT and brackets IPv6 hosts, so ::1 on port 5000
// gives "[::1]:5000".
std::string peerName(int socket) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    char host[NI_MAXHOST];
    char port[NI_MAXSERV];
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, port,
                    sizeof port, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        return "unknown caller";
    }
    bool v6 = std::strchr(host, ':') != nullptr;
    return (v6 ? "[" + std::string(host) + "]" : std::string(host)) + ":" + port;
}

}  // namespace

std::unique_ptr<CallListener> CallListener::open(const std::string& where, std::string& error) {
    DialTarget target;
    bool portOnly = !where.empty() && std::all_of(where.begin(), where.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
    if (portOnly ? !parseAddress("127.0.0.1:" + where, target) : !parseAddress(where, target)) {
        error = "not a PORT or ADDRESS:PORT";
        return nullptr;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICHOST makes a host name fail here instead of blocking on a lookup; only the first
    // address returned is used.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string port = std::to_string(target.port);
    if (getaddrinfo(target.host.c_str(), port.c_str(), &hints, &found) != 0) {
        error = "the address must be numeric";
        return nullptr;
    }
    int socket = ::socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    // Each step runs only if the one before succeeded; SO_REUSEADDR lets the port be bound again
    // while old connections linger, and the backlog is 4.
    bool ok = socket >= 0 && setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
              bind(socket, found->ai_addr, found->ai_addrlen) == 0 && listen(socket, 4) == 0;
    freeaddrinfo(found);
    if (!ok) {
        error = std::string("cannot listen there: ") + std::strerror(errno);
        if (socket >= 0) close(socket);
        return nullptr;
    }
    return std::unique_ptr<CallListener>(new CallListener(socket));
}

CallListener::~CallListener() {
    if (caller_ >= 0) close(caller_);
    close(listen_);
}

bool CallListener::callerWaiting() {
    if (caller_ >= 0) {
        uint8_t byte;
        // A peek takes nothing out, so the caller's first bytes stay for whoever answers. Data, or
        // no data yet, means still connected; end of stream or any other error means it hung up.
        ssize_t peeked = recv(caller_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked > 0 || (peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))) {
            return true;
        }
        close(caller_);  // the caller hung up before the answer
        caller_ = -1;
    }
    // Reached with no caller held: the next pending connection, or -1 if there is none.
    caller_ = acceptCaller(listen_);
    return caller_ >= 0;
}

int CallListener::answer(std::string& from) {
    int socket = caller_;
    caller_ = -1;
    // Ownership of the socket passes out; with no caller held it returns -1 and an empty origin.
    from = socket >= 0 ? peerName(socket) : std::string{};
    return socket;
}

void CallListener::turnAwayCallers() {
    if (caller_ >= 0) close(caller_);
    caller_ = -1;
    // Empties the accept queue, closing each pending connection at once.
    int extra;
    while ((extra = acceptCaller(listen_)) >= 0) close(extra);
}

// A held caller is not polled; callerWaiting checks it instead.
void CallListener::addPollFds(std::vector<pollfd>& fds) const {
    fds.push_back({listen_, POLLIN, 0});
}

}  // namespace host
