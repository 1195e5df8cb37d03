// Sending a text file to the host line by line, slowly enough for a host
// that types it into an editor: Enter drops the pauses for the rest of the
// file, Esc stops after the current line.
#pragma once

namespace app {

// Alt-U: asks for the file, then sends it.
void uploadTextFile();
int uploadTextFileCommand();

}  // namespace app
