#include "viewer/later.h"

namespace later {

bool pasteMarking() { return false; }
bool printMarking() { return false; }
void togglePasteMarking() {}
void togglePrintMarking() {}
void cutAndPrint() {}
void textSearch() {}
void findNext() {}
void openSetColors() {}
void openSetHotKey() {}
void colorsKey(uint16_t) {}
void lookUpWord() {}

}  // namespace later
