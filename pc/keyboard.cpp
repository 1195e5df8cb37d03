#include "pc/keyboard.h"

namespace pc::keyboard {

namespace {
constexpr int CAPACITY = 15;
BiosKey ring[CAPACITY];
int head = 0, count = 0;
}  // namespace

bool keyReady() { return count > 0; }
BiosKey peekKey() { return count ? ring[head] : 0; }
BiosKey readKey() {
    if (!count) return 0;
    BiosKey k = ring[head];
    head = (head + 1) % CAPACITY;
    --count;
    return k;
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
