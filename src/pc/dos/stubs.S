// Interrupt entry stubs and the far call that every software interrupt goes
// through.  A stub saves all 32-bit and segment registers on the interrupted
// stack, loads the engine's DS, and calls the slot's C++ handler on an engine
// stack: the current one when SS already is the engine's (nested interrupts),
// else below the mark of an outgoing call, else the top of the stub stack.
        .code16

#include "asm-offsets.h"

// Interrupted-stack frame, from the lowest address up.
F_GS = 0
F_FS = 2
F_ES = 4
F_DS = 6
F_EDI = 8
F_ESI = 12
F_EBP = 16
F_ESP = 20
F_EBX = 24
F_EDX = 28
F_ECX = 32
F_EAX = 36
F_LIVEFLAGS = 40                        // the flags at entry (IF off)
F_SLOT = 42                             // slot, then the chain offset
F_SPARE = 44                            // the chain segment
F_IRETFLAGS = 50

        .section .lvstubs, "ax"
        .balign 8
        .globl  lv_stubEntries
lv_stubEntries:
        .irp    k, 0, 1, 2, 3, 4, 5, 6, 7
        .balign 8
        pushw   $0
        pushw   $\k
        jmp     lv_stubCommon
        .endr

// The countdown entry: the previous timer handler first, then one decrement of the
// Resident Header's countdown (in the code segment); only when it reaches 0 the
// last slot's stub runs the C++ handler.
        .globl  lv_countdownEntry, lv_countdownChain
lv_countdownEntry:
        pushf
        lcallw  *%cs:lv_countdownChain
        decw    %cs:HDR_COUNTDOWN
        jz      1f
        iret
1:      jmp     lv_stubEntries + 8 * 7
        .balign 4
lv_countdownChain:
        .word   0, 0

// The interrupted registers a handler sees in its pc::Regs, with their places in
// the frame: the moves in and out are made from this one list.
        .macro  forEachRegister move
        \move   F_EAX, REGS_AX
        \move   F_EBX, REGS_BX
        \move   F_ECX, REGS_CX
        \move   F_EDX, REGS_DX
        \move   F_ESI, REGS_SI
        \move   F_EDI, REGS_DI
        \move   F_EBP, REGS_BP
        \move   F_DS, REGS_DS
        \move   F_ES, REGS_ES
        .endm
        .macro  frameToBlock frame, block
        mov     %fs:\frame(%si), %ax
        mov     %ax, \block(%di)
        .endm
        .macro  blockToFrame frame, block
        mov     \block(%di), %ax
        mov     %ax, %fs:\frame(%si)
        .endm

lv_stubCommon:
        pushf
        pushal
        push    %ds
        push    %es
        push    %fs
        push    %gs
        cld
        mov     %cs:lv_headerDataSeg, %ax
        mov     %ax, %ds
        mov     %ss, %dx
        mov     %sp, %si
        cmp     %ax, %dx
        je      1f
        mov     lv_outMark, %cx
        test    %cx, %cx
        jnz     2f
        mov     $lv_stubStackTop, %cx
2:      mov     %ax, %ss
        movzwl  %cx, %esp
        jmp     3f
1:      movzwl  %sp, %esp
3:      mov     %ax, %es
        mov     %dx, %fs
        push    %dx
        push    %si
        sub     $REGS_SIZE, %sp
        mov     %sp, %di
        forEachRegister frameToBlock
        mov     %fs:F_IRETFLAGS(%si), %ax
        mov     %ax, REGS_FLAGS(%di)
        movl    $0, REGS_BUF(%di)
        mov     %fs:F_SLOT(%si), %bx
        shl     $2, %bx
        movzwl  %sp, %eax
        calll   *lv_slotHandler(%bx)
        // back from C++: EBX (slot * 4) survived, SP points at the Regs again
        mov     %al, %cl
        mov     %sp, %di
        mov     REGS_SIZE(%di), %si
        mov     REGS_SIZE+2(%di), %fs
        forEachRegister blockToFrame
        mov     REGS_FLAGS(%di), %ax
        and     $FLAGS_STATUS, %ax
        mov     %fs:F_IRETFLAGS(%si), %dx
        and     $~FLAGS_STATUS, %dx
        or      %ax, %dx
        mov     %dx, %fs:F_IRETFLAGS(%si)
        // the interrupted ESP, upper half included
        mov     %fs:F_ESP+2(%si), %ax
        shl     $16, %eax
        mov     %si, %ax
        mov     %fs, %dx
        test    %cl, %cl
        jnz     5f
        cli
        mov     %dx, %ss
        mov     %eax, %esp
        pop     %gs
        pop     %fs
        pop     %es
        pop     %ds
        popal
        add     $6, %sp
        iret
5:      mov     lv_slotChain(%bx), %cx
        mov     %cx, %fs:F_SLOT(%si)
        mov     lv_slotChain+2(%bx), %cx
        mov     %cx, %fs:F_SPARE(%si)
        cli
        mov     %dx, %ss
        mov     %eax, %esp
        pop     %gs
        pop     %fs
        pop     %es
        pop     %ds
        popal
        popf
        lret

// void lv_callFar(pc::Regs* r, uint32_t target): EAX = r, EDX = segment:offset.
// Loads AX..DI, DS, ES from the block, pushes the flags, disables interrupts and
// calls far, as INT does; stores the registers and the flags back.
        .text
        .globl  lv_callFar
lv_callFar:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        push    %ds
        push    %es
        pushw   lv_outMark
        pushl   %eax
        pushl   %edx
        // an interrupt arriving on a foreign stack during the call builds its
        // frame well below ours
        // (not for a call that never returns: Keep Process would leave a mark
        // into memory that is no longer ours)
        cmpb    $0, lv_finalCall
        jne     1f
        mov     %sp, %cx
        sub     $256, %cx
        mov     %cx, lv_outMark
1:
        mov     %ax, %si
        mov     REGS_ES(%si), %es
        mov     REGS_AX(%si), %ax
        mov     REGS_BX(%si), %bx
        mov     REGS_CX(%si), %cx
        mov     REGS_DX(%si), %dx
        mov     REGS_DI(%si), %di
        mov     REGS_BP(%si), %bp
        pushw   REGS_DS(%si)
        mov     REGS_SI(%si), %si
        pop     %ds
        pushf
        cli
        lcallw  *%ss:2(%esp)
        cld
        pushf
        push    %ds
        push    %si
        push    %ss
        pop     %ds
        mov     10(%esp), %si
        mov     %ax, REGS_AX(%si)
        mov     %bx, REGS_BX(%si)
        mov     %cx, REGS_CX(%si)
        mov     %dx, REGS_DX(%si)
        mov     %di, REGS_DI(%si)
        mov     %bp, REGS_BP(%si)
        mov     %es, REGS_ES(%si)
        popw    REGS_SI(%si)
        popw    REGS_DS(%si)
        popw    REGS_FLAGS(%si)
        add     $8, %sp
        popw    lv_outMark
        pop     %es
        pop     %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .bss
        .balign 16
        .globl  lv_stubStack            // for the stack probe
// The resident engine's deepest use measured in DOSBox was 182 bytes (a key read
// with a nested keyboard interrupt that starts the popup). An interrupt arriving
// while a handler we call runs on a stack of its own starts 256 bytes below the
// call (lv_outMark): about 440 bytes then. 768 leaves more than 300 above that
// for the BIOS's and other programs' handlers that run on it.
lv_stubStack:
        .skip   768
        .globl  lv_stubStackTop
lv_stubStackTop:

        .section .note.GNU-stack, "", @progbits
