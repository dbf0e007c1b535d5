// The task switch of the real-mode build.  Both sides of a switch keep the same
// frame on their stack: EBP, EBX, ESI, EDI pushed above a 32-bit return address,
// so one pop sequence resumes either.  DS = SS = ES throughout and DF stays 0 as
// gcc's calls leave it; IF is never touched.  Each stack switch is one
// instruction, so an interrupt always finds a valid stack.
        .code16

#include "asm-offsets.h"

// The frame both sides of a switch keep, and BX = the Task (EAX at the call).
        .macro  enter
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        mov     %ax, %bx
        .endm

        .text

// bool pc::taskStart(Task& t, uint16_t stackTop, TaskEntry entry, uint16_t arg)
// EAX = t, EDX = stackTop, ECX = entry, arg on the stack.
        .globl  taskStart
taskStart:
        enter                           // t in BX: callee-saved, so still there at the end
        movzwl  20(%esp), %eax          // arg
        mov     %sp, TASK_RESUMER_SP(%bx)
        movb    $TASK_RUNNING, TASK_STATE(%bx)
        movzwl  %dx, %esp
        calll   *%ecx
        // the entry returned: back to whoever started or last resumed the task
        movb    $TASK_IDLE, TASK_STATE(%bx)
        mov     $1, %eax
        movzwl  TASK_RESUMER_SP(%bx), %esp
        jmp     lv_taskPop

// void pc::taskSuspend(Task& t): EAX = t
        .globl  taskSuspend
taskSuspend:
        enter
        mov     %sp, TASK_SP(%bx)
        movb    $TASK_SUSPENDED, TASK_STATE(%bx)
        xor     %eax, %eax              // the resumer's call returns false
        movzwl  TASK_RESUMER_SP(%bx), %esp
        jmp     lv_taskPop

// bool pc::taskResume(Task& t): EAX = t
        .globl  taskResume
taskResume:
        enter
        mov     %sp, TASK_RESUMER_SP(%bx)
        movb    $TASK_RUNNING, TASK_STATE(%bx)
        movzwl  TASK_SP(%bx), %esp
lv_taskPop:
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .section .note.GNU-stack, "", @progbits
