// Helpers of STUBTEST that must leave the engine's stack.
        .code16
        .text

// uint16_t st_spinForeign(uint16_t ss, uint16_t sp, uint16_t ticks)
// EAX = ss, EDX = sp, ECX = ticks.  Waits for `ticks` timer ticks with interrupts
// on, on the stack ss:sp, with DS = 0040h, the upper half of ESP set and known
// values in the other registers.  Returns a bit mask of what did not survive.
        .globl  st_spinForeign
st_spinForeign:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        push    %ds
        push    %es
        mov     %esp, st_savedEsp
        mov     %ss, st_savedSs
        cli
        mov     %ax, %ss
        movzwl  %dx, %esp
        or      $0x12340000, %esp
        mov     $0x40, %ax
        mov     %ax, %ds
        mov     %ax, %es
        mov     $0x5AA55AA5, %ebx
        mov     $0x1BADB002, %ebp
        mov     $0x600DF00D, %esi
        mov     $0x0DDBA11, %edi
        sti
1:      mov     0x6C, %ax
2:      cmp     0x6C, %ax
        je      2b
        loop    1b
        cli
        xor     %ax, %ax
        cmp     $0x5AA55AA5, %ebx
        je      3f
        or      $1, %al
3:      cmp     $0x1BADB002, %ebp
        je      3f
        or      $2, %al
3:      cmp     $0x600DF00D, %esi
        je      3f
        or      $4, %al
3:      cmp     $0x0DDBA11, %edi
        je      3f
        or      $8, %al
3:      mov     %esp, %ebx
        shr     $16, %ebx
        cmp     $0x1234, %bx
        je      3f
        or      $16, %al
3:      mov     %ds, %bx
        cmp     $0x40, %bx
        je      3f
        or      $32, %al
3:      mov     %es, %bx
        cmp     $0x40, %bx
        je      3f
        or      $64, %al
3:      mov     %cs:st_dataSeg, %bx
        mov     %bx, %ds
        mov     st_savedSs, %ss
        mov     st_savedEsp, %esp
        sti
        movzbl  %al, %eax
        pop     %es
        pop     %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

// A stand-in for a DOS call that switches to its own stack: INT handler that
// waits for two ticks on the stack given in st_fakeSs:st_fakeSp, then returns.
        .globl  st_fakeDos
st_fakeDos:
        push    %ds
        pushal
        mov     %cs:st_dataSeg, %ax
        mov     %ax, %ds
        mov     %ss, st_fakeOldSs
        mov     %sp, st_fakeOldSp
        mov     st_fakeSs, %ss
        mov     st_fakeSp, %sp
        mov     $0x40, %ax
        mov     %ax, %ds
        mov     $2, %cx
        sti
1:      mov     0x6C, %ax
2:      cmp     0x6C, %ax
        je      2b
        loop    1b
        cli
        mov     %cs:st_dataSeg, %ax
        mov     %ax, %ds
        mov     st_fakeOldSs, %ss
        mov     st_fakeOldSp, %sp
        popal
        pop     %ds
        iret

        .globl  st_dataSeg
st_dataSeg:     .word 0                 // in the code segment: set by the test

        .bss
        .globl  st_fakeSs, st_fakeSp
st_savedEsp:    .long 0
st_savedSs:     .word 0
st_fakeSs:      .word 0
st_fakeSp:      .word 0
st_fakeOldSs:   .word 0
st_fakeOldSp:   .word 0

        .section .note.GNU-stack, "", @progbits
