// Time limits of the transfer engine in BIOS clock ticks (about 18.2 a
// second), named by the time they stand for.
#pragma once
#include <cstdint>

namespace transfer {

constexpr uint16_t HALF_SECOND_TICKS = 9;
constexpr uint16_t ONE_SECOND_TICKS = 18;
constexpr uint16_t TWO_SECONDS_TICKS = 36;
constexpr uint16_t FIVE_SECONDS_TICKS = 91;
constexpr uint16_t TEN_SECONDS_TICKS = 182;
constexpr uint16_t TWENTY_SECONDS_TICKS = 364;
constexpr uint16_t SIXTY_SECONDS_TICKS = 1092;

}  // namespace transfer
