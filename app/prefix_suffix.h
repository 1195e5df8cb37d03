// The screen for editing the dialing prefix and suffix, with examples of
// prefixes that help with common telephone lines.
#pragma once

namespace app {

// Edits dialPrefix and dialSuffix in place; saves the settings unless the
// user leaves with Esc (which puts both back).
void editDialPrefixSuffix();

}  // namespace app
