#include "viewer/later.h"

namespace later {

void textSearch() {}
void findNext() {}
void openSetHotKey() {}
void lookUpWord() {}

}  // namespace later
