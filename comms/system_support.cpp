// Memory, disk and start-up helpers.
#include "comms/system_support.h"

#include <cstring>

#include "comms/status.h"
#include "pc/dos.h"

namespace comms {

void moveBytes(const void* source, void* destination, size_t count) {
    std::memmove(destination, source, count);
}

uint32_t diskFreeBytes(uint8_t drive) {
    if (drive > 26) return NO_DRIVE;
    // Every drive letter names the one file system the machine has.
    uint32_t bytes = 0;
    if (pc::dos::freeDiskSpace(bytes) != pc::dos::OK) return 0;
    return bytes;
}

void supportStartup() { installCriticalErrorHandler(); }

}  // namespace comms
