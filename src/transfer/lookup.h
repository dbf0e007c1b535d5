// Auto-Lookup: the word under the application's cursor, taken from its screen as
// the viewer opens.
#pragma once

namespace transfer {

// Take the word: read at the application's cursor while the screen still shows the
// application; it becomes the Auto-Lookup Word of the main loop.
void takeWord();

}  // namespace transfer
