#include "host/modem_link.h"

namespace host {

std::unique_ptr<pc::SerialLink> makeModemLink() {
    return nullptr;
}

std::unique_ptr<pc::SerialLink> makeTelnetLink(const std::string& host, uint16_t port,
                                               std::string& error) {
    (void)host;
    (void)port;
    error = "not available";
    return nullptr;
}

}  // namespace host
