// Opens a TCP connection without blocking the machine: the host name is
// looked up in the background, then each of its addresses is tried in turn.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <netdb.h>
#include <poll.h>

namespace host {

class NetConnector {
public:
    enum class Status { Working, Connected, Unresolvable, Refused, Failed };

    NetConnector(const std::string& host, uint16_t port);
    ~NetConnector();
    NetConnector(const NetConnector&) = delete;
    NetConnector& operator=(const NetConnector&) = delete;

    // Advances the attempt; never blocks.
    Status poll();
    // The connected socket (non-blocking), handed over once Connected.
    int takeSocket();
    void addPollFds(std::vector<pollfd>& fds) const;

private:
    Status tryNextAddress();

    std::string host_;
    std::string service_;
    addrinfo hints_{};
    gaicb request_{};
    bool resolving_ = false;
    addrinfo* next_ = nullptr;
    int socket_ = -1;
    bool refused_ = false;
    Status status_ = Status::Working;
};

}  // namespace host
