/*
 * Connects to a host by name without blocking. The constructor starts an asynchronous glibc lookup
 * with getaddrinfo_a, and each poll call advances the attempt. Once the lookup ends,
 * tryNextAddress starts a non-blocking connect to each address in turn. poll reads the pending
 * connect's result through SO_ERROR and moves on to the next address when it fails. Once the
 * status leaves Working it stays put, and takeSocket hands over the socket only when Connected.
 */
#include "host/net_connector.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace host {

NetConnector::NetConnector(const std::string& host, uint16_t port)
    : host_(host), service_(std::to_string(port)) {
    hints_.ai_family = AF_UNSPEC;
    hints_.ai_socktype = SOCK_STREAM;
    hints_.ai_flags = AI_NUMERICSERV;
    // request_ points into host_ and service_, so they must outlive the lookup; the destructor
    // waits for it before they are destroyed.
    request_.ar_name = host_.c_str();
    request_.ar_service = service_.c_str();
    request_.ar_request = &hints_;
    gaicb* list[1] = {&request_};
    if (getaddrinfo_a(GAI_NOWAIT, list, 1, nullptr) == 0) {
        resolving_ = true;
    } else {
        // The lookup could not even start, so poll reports Failed from then on.
        status_ = Status::Failed;
    }
}

NetConnector::~NetConnector() {
    if (resolving_ && gai_cancel(&request_) == EAI_NOTCANCELED) {
        // The lookup is under way and still writes into request_: wait for it.
        const gaicb* list[1] = {&request_};
        while (gai_error(&request_) == EAI_INPROGRESS) gai_suspend(list, 1, nullptr);
    }
    // The addresses being tried point into ar_result, so the list is freed only here.
    if (request_.ar_result) freeaddrinfo(request_.ar_result);
    if (socket_ >= 0) close(socket_);
}

NetConnector::Status NetConnector::poll() {
    if (status_ != Status::Working) return status_;
    if (resolving_) {
        int error = gai_error(&request_);
        if (error == EAI_INPROGRESS) return status_;
        resolving_ = false;
        // Any lookup error, such as an unknown name, is reported as Unresolvable.
        if (error != 0) return status_ = Status::Unresolvable;
        next_ = request_.ar_result;
        return status_ = tryNextAddress();
    }
    pollfd fd{socket_, POLLOUT, 0};
    // With a zero timeout, a socket that is not yet writable means the connect is still pending.
    if (::poll(&fd, 1, 0) <= 0) return status_;
    int error = 0;
    socklen_t length = sizeof error;
    // SO_ERROR holds the pending connect's outcome; if it cannot be read, errno is used instead.
    if (getsockopt(socket_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
    if (error == 0) return status_ = Status::Connected;
    // A refusal from any address is remembered, so that once every address fails the result is
    // Refused and not Failed.
    refused_ = refused_ || error == ECONNREFUSED;
    close(socket_);
    socket_ = -1;
    return status_ = tryNextAddress();
}

NetConnector::Status NetConnector::tryNextAddress() {
    // Addresses whose socket cannot be made, or whose connect fails at once, are skipped.
    for (; next_; next_ = next_->ai_next) {
        socket_ = socket(next_->ai_family, next_->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                         next_->ai_protocol);
        if (socket_ < 0) continue;
        int result = connect(socket_, next_->ai_addr, next_->ai_addrlen);
        if (result == 0) return Status::Connected;
        if (errno == EINPROGRESS) {
            // next_ moves past the pending address now, so a later failure resumes with the one
            // after it.
            next_ = next_->ai_next;
            return Status::Working;
        }
        refused_ = refused_ || errno == ECONNREFUSED;
        close(socket_);
        socket_ = -1;
    }
    // For example, one address refusing and another unreachable gives Refused.
    return refused_ ? Status::Refused : Status::Failed;
}

int NetConnector::takeSocket() {
    // Before Connected, or once the socket has been taken, this returns -1; after the handover the
    // connector no longer closes it.
    int fd = status_ == Status::Connected ? socket_ : -1;
    if (fd >= 0) socket_ = -1;
    return fd;
}

void NetConnector::addPollFds(std::vector<pollfd>& fds) const {
    // Only a pending connect is polled, for writability; the lookup has no descriptor.
    if (status_ == Status::Working && !resolving_ && socket_ >= 0) {
        fds.push_back({socket_, POLLOUT, 0});
    }
}

}  // namespace host
