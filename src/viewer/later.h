// The viewer's commands whose work belongs to later parts of the engine: Text
// Search and Find Next, marking and printing, Set Colors and Set Hot-Key, the
// Auto-Lookup search. The main loop dispatches to them here; until they are
// filled in they do nothing.
#pragma once
#include <stdint.h>

namespace later {

bool pasteMarking();
bool printMarking();
void togglePasteMarking();
void togglePrintMarking();
void cutAndPrint();
// Text Search (F3, Space, Alt-S) and Find Next (F4, Alt-A, Alt-N), with their
// conditions: the search owns searchBoxOpen.
void textSearch();
void findNext();
void openSetColors();
void openSetHotKey();
// A key while the Set Colors dialog is open (Up, Down, Left, Right, Enter, Esc, F10).
void colorsKey(uint16_t key);
// The Auto-Lookup Word looked up at the loop start.
void lookUpWord();

}  // namespace later
