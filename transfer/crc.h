// The two CRCs used on a ZModem line: CRC-16 (polynomial 1021h, most
// significant bit first, checked by running two zero bytes through it) and
// CRC-32 (reflected polynomial EDB88320h, as in IEEE 802.3).
#pragma once
#include <array>
#include <cstdint>

namespace transfer {

namespace detail {

constexpr std::array<uint32_t, 256> makeCrc32Table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint16_t, 256> makeCrc16Table() {
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 8;
        for (int bit = 0; bit < 8; ++bit) c = (c & 0x8000) ? (c << 1) ^ 0x1021 : c << 1;
        table[i] = static_cast<uint16_t>(c);
    }
    return table;
}

}  // namespace detail

inline constexpr std::array<uint32_t, 256> crc32Table = detail::makeCrc32Table();
inline constexpr std::array<uint16_t, 256> crc16Table = detail::makeCrc16Table();

// One step of the table-driven CRC-32.
constexpr uint32_t crc32Update(uint8_t byte, uint32_t crc) {
    return crc32Table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

// One step of the table-driven CRC-16 (two zero bytes close a frame).
constexpr uint16_t crc16Update(uint8_t byte, uint16_t crc) {
    return static_cast<uint16_t>(crc16Table[crc >> 8] ^ (crc << 8) ^ byte);
}

// The CRC-32 register after a good frame and its four CRC bytes.
constexpr uint32_t CRC32_RESIDUE = 0xDEBB20E3;

}  // namespace transfer
