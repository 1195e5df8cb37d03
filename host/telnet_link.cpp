// The `telnet:HOST:PORT` link: a null-modem cable to a telnet host. DCD
// and DSR are up while the connection is open, CTS too unless our output to
// the host backs up. The host obeys our RTS as its CTS: while the program
// holds RTS low, the host's data waits in the connection and in TCP.
#include <chrono>
#include <memory>

#include "host/modem_link.h"
#include "host/net_connection.h"
#include "host/net_connector.h"

namespace host {

namespace {

constexpr auto CONNECT_TIMEOUT = std::chrono::seconds(10);

class TelnetLink : public pc::SerialLink {
public:
    explicit TelnetLink(int socket) : connection_(socket, NetProtocol::Telnet) {}

    size_t receive(uint8_t* buffer, size_t max) override {
        return rts_ ? connection_.receive(buffer, max) : 0;
    }
    void setModemControl(bool dtr, bool rts) override {
        (void)dtr;
        rts_ = rts;
    }
    void transmit(const uint8_t* data, size_t count) override {
        connection_.transmit(data, count);
    }
    pc::ModemLines modemLines() override {
        bool up = !connection_.finished();
        return {up && !connection_.congested(), up, false, up};
    }
    void service(bool idle) override { connection_.service(idle); }
    void addPollFds(std::vector<pollfd>& fds) const override { connection_.addPollFds(fds); }
    uint64_t droppedBytes() const override { return connection_.droppedBytes(); }

private:
    NetConnection connection_;
    bool rts_ = true;  // until the program drives the line
};

}  // namespace

std::unique_ptr<pc::SerialLink> makeTelnetLink(const std::string& host, uint16_t port,
                                               std::string& error) {
    std::string where = host + ":" + std::to_string(port);
    NetConnector connector(host, port);
    auto deadline = std::chrono::steady_clock::now() + CONNECT_TIMEOUT;
    NetConnector::Status status;
    while ((status = connector.poll()) == NetConnector::Status::Working) {
        if (std::chrono::steady_clock::now() >= deadline) {
            error = where + " did not answer";
            return nullptr;
        }
        std::vector<pollfd> fds;
        connector.addPollFds(fds);
        poll(fds.data(), fds.size(), 10);
    }
    switch (status) {
    case NetConnector::Status::Connected:
        return std::make_unique<TelnetLink>(connector.takeSocket());
    case NetConnector::Status::Unresolvable:
        error = "cannot find host " + host;
        break;
    case NetConnector::Status::Refused:
        error = where + " refused the connection";
        break;
    default:
        error = "cannot connect to " + where;
        break;
    }
    return nullptr;
}

}  // namespace host
