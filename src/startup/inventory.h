// The state inventory: every engine-wide state (the file-scope state of every
// layer included), with its lifetime, and the one reset built from the list.
#pragma once
#include <stdint.h>

enum class Lifetime : uint8_t {
    Resident,     // kept from one Popup Run to the next while the engine is loaded
    PerPopup,     // back at its start value after every Popup Run
    Working,      // filled by each use before it is read: between uses it means nothing
    StartupOnly,  // meaningless once the engine is resident
};

struct StateItem {
    const char* name;     // the variable, as the code names it
    Lifetime lifetime;
    void* address;
    uint16_t size;
    void (*reset)();      // puts it at its start value; nullptr: all zero
};

extern const StateItem stateInventory[];
extern const uint16_t STATE_ITEMS;

// Every item back to its start value. DOS gives a fresh image at each start; the
// simulated PC runs the engine many times in one process, and the tests start
// from here too.
void resetEngineState();
