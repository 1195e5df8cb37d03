// The command keys: every Alt+letter key, and the commands bound to them.
#pragma once

#include "ui/containers.h"
#include "ui/keyboard.h"

namespace app {

constexpr ui::KeyCode KEY_ALT_E = 274;
constexpr ui::KeyCode KEY_ALT_R = 275;
constexpr ui::KeyCode KEY_ALT_T = 276;
constexpr ui::KeyCode KEY_ALT_U = 278;
constexpr ui::KeyCode KEY_ALT_I = 279;
constexpr ui::KeyCode KEY_ALT_P = 281;
constexpr ui::KeyCode KEY_ALT_S = 287;
constexpr ui::KeyCode KEY_ALT_D = 288;
constexpr ui::KeyCode KEY_ALT_F = 289;
constexpr ui::KeyCode KEY_ALT_G = 290;
constexpr ui::KeyCode KEY_ALT_H = 291;
constexpr ui::KeyCode KEY_ALT_X = 301;
constexpr ui::KeyCode KEY_ALT_C = 302;
constexpr ui::KeyCode KEY_ALT_V = 303;
constexpr ui::KeyCode KEY_ALT_B = 304;
constexpr ui::KeyCode KEY_ALT_M = 306;
constexpr ui::KeyCode KEY_ALT_EQUALS = 387;

// Every Alt+letter KeyCode: 272-281, 286-294 and 300-306.
ui::BitSet buildCommandKeys();

// What dispatchCommandKey reports.
enum CommandResult : int { COMMAND_EXIT = -1, COMMAND_RAN = 0, NOT_A_COMMAND = 1 };

// Runs the command bound to the key.
int dispatchCommandKey(ui::KeyCode key);

}  // namespace app
