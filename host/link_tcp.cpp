// `tcp:HOST:PORT` links.
#include "host/link_tcp.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace host {

namespace {

// Service calls between two looks at a connection still being made.
constexpr unsigned CONNECT_CHECK_INTERVAL = 256;
// How long the start waits for the host name to be looked up.
constexpr int LOOKUP_LIMIT_MILLIS = 5000;

}  // namespace

std::unique_ptr<TcpLink> TcpLink::connect(const std::string& host, uint16_t port, std::string& error) {
    std::unique_ptr<TcpLink> link(new TcpLink(host, port));
    std::string where = host + ":" + std::to_string(port);
    // While the name is being looked up the connector has nothing to wait on.
    NetConnector::Status status = link->connector_.poll();
    for (int waited = 0; status == NetConnector::Status::Working && waited < LOOKUP_LIMIT_MILLIS; waited += 2) {
        std::vector<pollfd> fds;
        link->connector_.addPollFds(fds);
        if (!fds.empty()) break;
        poll(nullptr, 0, 2);
        status = link->connector_.poll();
    }
    switch (status) {
    case NetConnector::Status::Unresolvable:
        error = "cannot find host " + host;
        return nullptr;
    case NetConnector::Status::Refused:
        error = where + " refused the connection";
        return nullptr;
    case NetConnector::Status::Failed:
        error = "cannot connect to " + where;
        return nullptr;
    default:
        break;
    }
    link->advanceConnect();
    return link;
}

bool TcpLink::advanceConnect() {
    connectCheckWait_ = CONNECT_CHECK_INTERVAL;
    switch (connector_.poll()) {
    case NetConnector::Status::Working:
        return true;
    case NetConnector::Status::Connected: {
        int fd = connector_.takeSocket();
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        stream_.reset(fd);
        stream_.flush();
        connected_ = true;
        connecting_ = false;
        return true;
    }
    default:
        // Nobody answered: the line stays dead and bytes sent go nowhere.
        stream_.end();
        connecting_ = false;
        return false;
    }
}

void TcpLink::service(bool idle) {
    if (connecting_) {
        if (idle || connectCheckWait_ == 0) {
            advanceConnect();
        } else {
            --connectCheckWait_;
        }
    }
    FdLink::service(idle);
}

void TcpLink::addPollFds(std::vector<pollfd>& fds) const {
    if (connecting_) {
        connector_.addPollFds(fds);
        return;
    }
    FdLink::addPollFds(fds);
}

pc::ModemLines TcpLink::modemLines() {
    pc::ModemLines lines;
    bool up = connected_ && !(stream_.ended() && stream_.drained());
    lines.dsr = lines.dcd = up;
    lines.cts = clearToSend(up);
    return lines;
}

}  // namespace host
