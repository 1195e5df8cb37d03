// The part of a UART's receiver that the port bus reads without a call into
// the UART model. An interrupt routine reads RBR and LSR for every character
// it takes; while nothing changes hands but the character, those reads are
// answered here. The model keeps the counts and bits below up to date
// whenever anything else happens to the UART.
#pragma once
#include <cstdint>

namespace pc {

struct UartFastPath {
    // The receiver: its characters, the next to read, how many wait, and
    // what RBR reads when none does.
    uint8_t rxData[16] = {};
    unsigned rxHead = 0;
    unsigned rxCount = 0;
    uint8_t lastReceived = 0;
    // RBR takes a character and changes nothing else while more than this
    // many wait.
    unsigned plainFloor = NO_PLAIN_TAKES;
    // What LSR reads while characters wait and while none does, when that is
    // all a read of it does: 0 when the model answers (a readable LSR has
    // THRE set).
    uint8_t plainStatus = 0;
    uint8_t plainStatusEmpty = 0;

    static constexpr unsigned NO_PLAIN_TAKES = sizeof rxData;

    // The value of the register at `offset`, or -1 when the model answers.
    int read(unsigned offset) {
        constexpr unsigned RBR = 0, LSR = 5;
        if (offset == RBR) {
            if (rxCount <= plainFloor) return -1;
            const uint8_t byte = rxData[rxHead];
            rxHead = (rxHead + 1) % sizeof rxData;
            --rxCount;
            lastReceived = byte;
            return byte;
        }
        if (offset == LSR) {
            const uint8_t status = rxCount ? plainStatus : plainStatusEmpty;
            if (status) return status;
        }
        return -1;
    }
};

}  // namespace pc
