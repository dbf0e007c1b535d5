#include "common/viewerstate.h"

ViewerState viewerState;
// constant-initialised: marking starts with no lines marked
constinit Marking marking;
