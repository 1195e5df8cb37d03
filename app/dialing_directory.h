// The dialing-directory screen: a pick list of the services the user calls,
// with a last line for adding one. Enter dials an entry, Alt-R revises it.
#pragma once

namespace app {

// Runs the directory until an entry is dialed or the user leaves with Esc.
// It opens with the entry chosen last highlighted.
void dialingDirectory();

}  // namespace app
