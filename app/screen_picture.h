// Alt-G: pictures of the terminal window, saved in Tallyterm's folder (where
// downloads go) as SCRNnnnn.ANS, ANSI text for an ANSI viewer, and
// SCRNnnnn.PNG, an image of the screen as the PC shows it; nnnn is the
// first number that neither name is taken for.
#pragma once

namespace app {

// Saves both pictures and says on the terminal which files they are; when
// they cannot be saved, a warning says why and no file is left behind.
void saveScreenPicture();
// The command-key binding: saveScreenPicture, then "a command ran".
int screenPictureCommand();

}  // namespace app
