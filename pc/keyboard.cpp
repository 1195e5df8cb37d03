// The BIOS keyboard buffer: a ring of (ASCII, scan code) pairs that the
// host's console fills and the program empties through INT 16h.
#include "pc/keyboard.h"

#include "pc/machine.h"

namespace pc::keyboard {

namespace {

// The BIOS buffer has 16 slots and keeps one free to tell full from empty.
constexpr int CAPACITY = 15;
BiosKey ring[CAPACITY];
int head = 0;
int count = 0;

}  // namespace

bool keyReady() {
    machinePoint(count > 0 ? Activity::Work : Activity::Poll);
    return count > 0;
}

BiosKey peekKey() { return count > 0 ? ring[head] : 0; }

BiosKey readKey() {
    while (!keyReady()) {
    }
    const BiosKey key = ring[head];
    head = (head + 1) % CAPACITY;
    --count;
    return key;
}

bool pushKey(uint8_t ascii, uint8_t scan) {
    if (count == CAPACITY) return false;
    ring[(head + count) % CAPACITY] = static_cast<BiosKey>(scan << 8 | ascii);
    ++count;
    return true;
}

int bufferedKeys() { return count; }

void resetKeyboard() { head = count = 0; }

}  // namespace pc::keyboard
