// The offsets and constants the assembly files use, taken from the C++
// definitions: the build compiles this file and turns its absolute symbols into
// asm-offsets.h (cmake/dos.cmake), which crt0.S, stubs.S, task.S and probe.S
// include. A field that moves in a struct moves in the assembly with it.
#include <stddef.h>

#include "pc/memory.h"
#include "pc/pc.h"

#define OFFSET(symbol, value) asm volatile(".globl " #symbol "\n.set " #symbol ", %c0" ::"i"(value))

extern "C" void lv_asmOffsets() {
    // pc::Regs, the register block the stubs fill and lv_callFar loads
    OFFSET(REGS_AX, offsetof(pc::Regs, ax));
    OFFSET(REGS_BX, offsetof(pc::Regs, bx));
    OFFSET(REGS_CX, offsetof(pc::Regs, cx));
    OFFSET(REGS_DX, offsetof(pc::Regs, dx));
    OFFSET(REGS_SI, offsetof(pc::Regs, si));
    OFFSET(REGS_DI, offsetof(pc::Regs, di));
    OFFSET(REGS_BP, offsetof(pc::Regs, bp));
    OFFSET(REGS_DS, offsetof(pc::Regs, ds));
    OFFSET(REGS_ES, offsetof(pc::Regs, es));
    OFFSET(REGS_FLAGS, offsetof(pc::Regs, flags));
    OFFSET(REGS_BUF, offsetof(pc::Regs, buf));
    OFFSET(REGS_SIZE, sizeof(pc::Regs));
    OFFSET(FLAGS_STATUS, pc::FLAGS_STATUS);
    // pc::Task, switched by task.S
    OFFSET(TASK_SP, offsetof(pc::Task, taskSp));
    OFFSET(TASK_RESUMER_SP, offsetof(pc::Task, resumerSp));
    OFFSET(TASK_STATE, offsetof(pc::Task, state));
    OFFSET(TASK_IDLE, unsigned(pc::TASK_IDLE));
    OFFSET(TASK_RUNNING, unsigned(pc::TASK_RUNNING));
    OFFSET(TASK_SUSPENDED, unsigned(pc::TASK_SUSPENDED));
    // the Resident Header at the start of the code image (crt0.S)
    OFFSET(HDR_MARKER, offsetof(resident::Header, marker));
    OFFSET(HDR_SIGNATURE, offsetof(resident::Header, signature));
    OFFSET(HDR_VERSION, offsetof(resident::Header, version));
    OFFSET(HDR_DATA_SEGMENT, offsetof(resident::Header, dataSegment));
    OFFSET(HDR_COUNTDOWN, offsetof(resident::Header, countdown));
    OFFSET(HDR_SIZE, sizeof(resident::Header));
    OFFSET(MARKER_NOT_RESIDENT, resident::MARKER_NOT_RESIDENT);
    OFFSET(RESIDENT_VERSION, resident::VERSION);
    // the stack probe
    OFFSET(STACK_PATTERN, unsigned(pc::STACK_PATTERN));
}
