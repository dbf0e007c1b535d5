// The file list page of the File Selection, drawn by Draw Lines in View Mode File List.
#pragma once

namespace helpdb {

// Draws the page that starts at files.pageTop (helpdb/files.h).
void drawFilePage();

}  // namespace helpdb
