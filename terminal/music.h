// ANSI music: a music string in the notation of the BASIC PLAY statement,
// read straight from the line after ESC [ N (or a bare ESC [ M from an ANSI
// host) up to SO, and played on the PC speaker before the emulator goes on.
// A key pressed meanwhile stops the music, so that no host can hold the
// keyboard with it: Esc only stops it, any other key (Alt-X, a typed
// character) stays waiting for the program.
#pragma once
#include "ui/strings.h"

namespace terminal {

constexpr int MAX_MUSIC_STRING = 116;

// Reads the music string from the line and plays it; a string that is too
// long or does not end in time deletes lines instead (as ESC [ n Y would).
// A key pressed while the host is slow to send the string gives it up.
void musicSequence();
// Plays a music string; case does not matter. False when a key stopped it.
bool playMusic(const ui::StringBase& music);

}  // namespace terminal
