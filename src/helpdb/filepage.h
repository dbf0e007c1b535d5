// The file list page of the File Selection, drawn by Draw Lines in View Mode File List.
#pragma once

namespace helpdb {

void drawFilePage();

}  // namespace helpdb
