// The signals that concern the user's terminal: shutdown requests (SIGTERM,
// SIGHUP, SIGINT), suspend and resume (SIGTSTP, SIGCONT), window resize
// (SIGWINCH) and crashes, which must all leave the terminal as it was.
#pragma once

namespace host::terminal {

// SIGTERM/SIGHUP/SIGINT are noted for takeShutdownSignal() (a second one
// while the first is still unanswered ends the program at once); SIGTSTP
// gives the terminal back, stops, and takes it again on resume; SIGWINCH and
// SIGCONT ask for a redraw; crash signals give the terminal back and then
// do what they did before. Handlers interrupt blocking calls (no SA_RESTART).
void installSignalHandlers();
// The actions as they were before.
void removeSignalHandlers();

// The shutdown signal that arrived and was not yet taken (0: none).
int takeShutdownSignal();
// Whether the screen must be drawn afresh (resumed, resized) since last asked.
bool takeRedraw();

}  // namespace host::terminal
