// Program entry of the real-mode build and the few routines that must own the
// stack.  DOS enters with CS = PSP + 10h (the code image starts at PSP:0100h) and
// ES = DS = PSP.  gcc's 16-bit code needs DS = SS = ES, DF = 0 and a zero upper
// half of ESP; the data segment sits right after the code paragraphs.
        .code16

#include "asm-offsets.h"

// The Resident Header (resident::Header): the fields the image starts with are
// placed at their offsets from C++; the rest is zero until the start-up fills it.
// A field that moved before another makes .org go backwards: the build fails.
        .section .lvheader, "ax"
        .globl  lv_residentHeader
lv_residentHeader:
        .org    lv_residentHeader + HDR_MARKER
        .word   MARKER_NOT_RESIDENT     // "loaded" only once it stays resident
        .org    lv_residentHeader + HDR_SIGNATURE
        .ascii  "LVRS"
        .org    lv_residentHeader + HDR_VERSION
        .word   RESIDENT_VERSION
        .org    lv_residentHeader + HDR_DATA_SEGMENT
        .globl  lv_headerDataSeg
lv_headerDataSeg:
        .word   0                       // set at entry
        .org    lv_residentHeader + HDR_SIZE

        // the entry and the stack switch run only at start: dropped with the
        // start-up
        .section .lvstartup, "ax"
        .globl  _start
_start:
        cli
        mov     %cs, %ax
        add     $__code_paras, %ax
        mov     %ax, %ss
        mov     $__stack_top, %esp      // also clears the upper half
        mov     %ax, %cs:lv_headerDataSeg
        mov     %es, %bx                // PSP
        mov     %ax, %ds
        mov     %ax, %es
        cld
        sti
        // zero the zeroed area
        mov     $__bss_start, %di
        mov     $__bss_end, %cx
        sub     %di, %cx
        xor     %al, %al
        rep stosb
        mov     %bx, lv_pspSeg
        mov     %cs, lv_codeSeg
        mov     %ds, lv_dataSeg
        xor     %eax, %eax
        xor     %edx, %edx
        xor     %ecx, %ecx
        calll   lv_main
        // lv_main is not meant to return; end the process if it does
        mov     $0x4C01, %ax
        int     $0x21
1:      hlt
        jmp     1b

// pc::runOnStack(uint16_t top, void (*fn)()): EAX = top, EDX = fn
        .globl  runOnStack
runOnStack:
        cli
        movzwl  %ax, %esp
        sti
#ifdef LV_STACK_PROBE
        // the probe build: the new stack's free part filled, to measure its use
        // (above the allocation area, which the start-up fills)
        mov     %edx, %ebx              // never returns: EBX is ours
        calll   lv_stackProbeStart      // EAX = top
        mov     $__alloc_end, %eax
        calll   stackFill
        mov     %ebx, %edx
#endif
        calll   *%edx
1:      hlt
        jmp     1b

        // Keep Process's move runs over the dropped code: this must stay resident
        .text
// lv_keepResident(dataEnd, paragraphs, code): EAX, EDX, ECX. The resident data
// [__resident_data, dataEnd) moves down to follow the resident code at the same
// offsets of a lower data segment; the Resident Header and the stubs learn the new
// segment; then Keep Process. Runs with interrupts off until DOS takes over, on
// the start-up stack, which is not kept.
        .globl  lv_keepResident
lv_keepResident:
        cli
        mov     %ax, %bx                // data end
        mov     %cx, %bp                // exit code
        mov     %cs, %ax
        add     $__resident_shift, %ax
        mov     %ax, %es
        mov     $__resident_data, %si
        mov     %si, %di
        mov     %bx, %cx
        sub     %si, %cx
        cld
        rep movsb                       // downwards and overlapping: forwards is safe
        mov     %es, %ax
        mov     %ax, %ds
        mov     %ax, %cs:lv_headerDataSeg
        mov     %ax, lv_dataSeg
        mov     %bp, %ax
        mov     $0x31, %ah
        int     $0x21
1:      hlt
        jmp     1b

        .data
        .globl  lv_pspSeg, lv_codeSeg, lv_dataSeg
lv_pspSeg:      .word 0
lv_codeSeg:     .word 0
lv_dataSeg:     .word 0

        .section .note.GNU-stack, "", @progbits
