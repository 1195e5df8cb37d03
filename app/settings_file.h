// TLYT.TXT: the line speed, the COM port, the dialing prefix and suffix,
// then one dialing-directory entry per line, CR LF line ends.
#pragma once

namespace app {

// Reads the file, or sets up the first-run defaults and writes them.
void loadSettings();
// Rewrites the file from the application state. The new contents go to a
// temporary file first, which then replaces the old one, so that a failed
// write leaves the old file as it was. False when nothing was saved.
bool saveSettings();
// saveSettings, with a warning in the terminal when it failed.
void saveSettingsOrWarn();

}  // namespace app
