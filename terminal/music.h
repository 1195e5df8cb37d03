// ANSI music: a music string in the notation of the BASIC PLAY statement,
// read straight from the line after ESC [ N (or a bare ESC [ M from an ANSI
// host) up to SO, and played on the PC speaker before the emulator goes on.
#pragma once
#include "ui/strings.h"

namespace terminal {

constexpr int MAX_MUSIC_STRING = 116;

// Reads the music string from the line and plays it; a string that is too
// long or does not end in time deletes lines instead (as ESC [ n Y would).
void musicSequence();
// Plays a music string; case does not matter.
void playMusic(const ui::StringBase& music);

}  // namespace terminal
