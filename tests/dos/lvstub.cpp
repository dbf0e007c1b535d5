// Placeholder program entry for LV.EXE while the start-up is not built yet.
#include "pc/services.h"

extern "C" void lv_main() {
    static const char text[] = "LV.EXE placeholder\r\n";
    dos::write(1, text, sizeof text - 1);
    dos::terminate(0);
}
