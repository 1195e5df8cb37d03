// `tcp:HOST:PORT`: a null-modem cable to a TCP service. The host name is
// looked up at start; the connection itself is made without blocking the
// machine, and CTS, DSR and DCD are up while it stands. Bytes sent while it
// is still being made wait in the link's buffer.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "host/fd_link.h"
#include "host/net_connector.h"

namespace host {

class TcpLink : public FdLink {
public:
    // Looks up `host` and starts connecting; nullptr with `error` set when
    // the name does not resolve or every address refuses at once.
    static std::unique_ptr<TcpLink> connect(const std::string& host, uint16_t port, std::string& error);

    pc::ModemLines modemLines() override;
    void service(bool idle) override;
    void addPollFds(std::vector<pollfd>& fds) const override;

    bool connected() const { return connected_; }

private:
    TcpLink(const std::string& host, uint16_t port) : connector_(host, port) {}
    // Advances a connection still being made; false once it has failed.
    bool advanceConnect();

    NetConnector connector_;
    bool connecting_ = true;
    bool connected_ = false;
    unsigned connectCheckWait_ = 0;
};

}  // namespace host
