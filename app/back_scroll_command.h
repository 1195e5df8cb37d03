// Alt-B: the back-scroll view of the terminal window, showing the lines
// that scrolled off its top above its current rows.
#pragma once

namespace app {

void backScroll();
int backScrollCommand();

}  // namespace app
