// ZModem wire constants: frame types, framing characters, frame ends,
// capability bits and the file options carried in ZFILE.
#pragma once
#include <cstdint>

namespace transfer {

// Header (frame) types.
enum : uint8_t {
    ZRQINIT = 0,
    ZRINIT = 1,
    ZSINIT = 2,
    ZACK = 3,
    ZFILE = 4,
    ZSKIP = 5,
    ZNAK = 6,
    ZABORT = 7,
    ZFIN = 8,
    ZRPOS = 9,
    ZDATA = 10,
    ZEOF = 11,
    ZCRC = 13,
    ZCHALLENGE = 14,
    ZCOMPL = 15,
    ZCAN = 16,
    ZFREECNT = 17,
    ZCOMMAND = 18,
};

// Framing characters.
constexpr uint8_t ZPAD = '*';
constexpr uint8_t ZDLE = 0x18;  // also CAN
constexpr uint8_t CAN = 0x18;
constexpr uint8_t ZBIN = 'A';    // binary header, CRC-16
constexpr uint8_t ZHEX = 'B';    // hex header, CRC-16
constexpr uint8_t ZBIN32 = 'C';  // binary header, CRC-32
constexpr uint8_t XON = 0x11;
constexpr uint8_t XOFF = 0x13;
constexpr uint8_t CR = 0x0D;
constexpr uint8_t LF_HIGH = 0x8A;  // LF with the high bit set, after a hex header

// Frame ends of a data subpacket, and the escapes of 7Fh and FFh.
constexpr uint8_t ZCRCE = 'h';  // end of frame, no reply expected
constexpr uint8_t ZCRCG = 'i';  // frame goes on, no reply expected
constexpr uint8_t ZCRCQ = 'j';  // frame goes on, ZACK expected
constexpr uint8_t ZCRCW = 'k';  // end of frame, ZACK expected
constexpr uint8_t ZRUB0 = 'l';
constexpr uint8_t ZRUB1 = 'm';

// Header data bytes: P0 and P1 of a position (a buffer size), ZF3..ZF0 as flags.
constexpr int ZP0 = 0, ZP1 = 1;
constexpr int ZF3 = 0, ZF2 = 1, ZF1 = 2, ZF0 = 3;

// ZRINIT capability bits (ZF0).
constexpr uint8_t CANFDX = 0x01;
constexpr uint8_t CANOVIO = 0x02;
constexpr uint8_t CANBRK = 0x04;
constexpr uint8_t CANFC32 = 0x20;

// ZFILE conversion option (ZF0): crash recovery.
constexpr uint8_t ZCRESUM = 3;

// ZFILE management option (ZF1).
constexpr uint8_t ZMNEW = 5;
constexpr uint8_t ZMPROT = 7;
constexpr uint8_t ZMSKNOLOC = 0x80;

}  // namespace transfer
