// The task switch of the real-mode build.  Both sides of a switch keep the same
// frame on their stack: EBP, EBX, ESI, EDI pushed above a 32-bit return address,
// so one pop sequence resumes either.  DS = SS = ES throughout and DF stays 0 as
// gcc's calls leave it; IF is never touched.  Each stack switch is one
// instruction, so an interrupt always finds a valid stack.
        .code16

T_TASKSP = 0                            // pc::Task field offsets
T_RESUMERSP = 2
T_STATE = 4
TASK_IDLE = 0
TASK_RUNNING = 1
TASK_SUSPENDED = 2

        .text

// bool pc::taskStart(Task& t, uint16_t stackTop, TaskEntry entry, uint16_t arg)
// EAX = t, EDX = stackTop, ECX = entry, arg on the stack.
        .globl  _ZN2pc9taskStartERNS_4TaskEtPFvtEt
_ZN2pc9taskStartERNS_4TaskEtPFvtEt:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        mov     %ax, %bx                // t: callee-saved, so still there at the end
        movzwl  20(%esp), %eax          // arg
        mov     %sp, T_RESUMERSP(%bx)
        movb    $TASK_RUNNING, T_STATE(%bx)
        movzwl  %dx, %esp
        calll   *%ecx
        // the entry returned: back to whoever started or last resumed the task
        movb    $TASK_IDLE, T_STATE(%bx)
        mov     $1, %eax
        movzwl  T_RESUMERSP(%bx), %esp
        jmp     lv_taskPop

// void pc::taskSuspend(Task& t): EAX = t
        .globl  _ZN2pc11taskSuspendERNS_4TaskE
_ZN2pc11taskSuspendERNS_4TaskE:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        mov     %ax, %bx
        mov     %sp, T_TASKSP(%bx)
        movb    $TASK_SUSPENDED, T_STATE(%bx)
        xor     %eax, %eax              // the resumer's call returns false
        movzwl  T_RESUMERSP(%bx), %esp
        jmp     lv_taskPop

// bool pc::taskResume(Task& t): EAX = t
        .globl  _ZN2pc10taskResumeERNS_4TaskE
_ZN2pc10taskResumeERNS_4TaskE:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        mov     %ax, %bx
        mov     %sp, T_RESUMERSP(%bx)
        movb    $TASK_RUNNING, T_STATE(%bx)
        movzwl  T_TASKSP(%bx), %esp
lv_taskPop:
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .section .note.GNU-stack, "", @progbits
