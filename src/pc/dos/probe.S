// The stack probe's two string loops (the LVPROBE build measures stack depth
// with them). Neither touches the stack below its own return address: the fill
// may reach right up to it.
        .code16

#include "asm-offsets.h"

// void pc::stackFill(uint16_t bottom): AX = bottom; fills [bottom, SP) of the
// data segment, SP being the one at the call less the return address.
        .section .text.lv_stackFill, "ax"
        .globl  stackFill
stackFill:
        movzwl  %ax, %eax
        movzwl  %sp, %ecx
        cmp     %eax, %ecx
        jbe     1f
        sub     %eax, %ecx
        mov     %edi, %edx              // EDI is the caller's: no push for it
        mov     %ax, %di
        mov     $STACK_PATTERN, %al
        rep stosb
        mov     %edx, %edi
1:      retl

// uint16_t pc::stackLowWater(uint16_t bottom, uint16_t top): AX = bottom,
// DX = top; the lowest address in [bottom, top) that lost the pattern, top
// when none did.
        .section .text.lv_stackLowWater, "ax"
        .globl  stackLowWater
stackLowWater:
        movzwl  %ax, %eax
        movzwl  %dx, %ecx
        cmp     %eax, %ecx
        jbe     2f
        sub     %eax, %ecx
        mov     %edi, %edx
        mov     %ax, %di
        mov     $STACK_PATTERN, %al
        repe scasb
        mov     %di, %ax                // all equal: DI = top
        je      1f
        dec     %ax
1:      mov     %edx, %edi
        retl
2:      mov     %cx, %ax
        retl

        .section .note.GNU-stack, "", @progbits
