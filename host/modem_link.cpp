#include "host/modem_link.h"

namespace host {

std::unique_ptr<pc::SerialLink> makeModemLink() {
    return nullptr;
}

}  // namespace host
