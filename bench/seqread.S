# SEQREAD: reads TARVELL.NG from start to end ROUNDS times, 2048 bytes a DOS call,
# and prints the timer ticks all rounds took. A .COM program (origin 100h).
        .code16
        .text
        .globl _start
_start:
        mov     $0x3D00, %ax            # open for reading
        mov     $name, %dx
        int     $0x21
        jc      fail
        mov     %ax, %bx
        push    %ds
        mov     $0x40, %ax
        mov     %ax, %es
        pop     %ds
        mov     %es:0x6C, %si           # wait for a tick to begin
1:      cmp     %es:0x6C, %si
        je      1b
        mov     %es:0x6C, %si
        mov     $ROUNDS, %di
round:  mov     $0x4200, %ax            # back to the start
        xor     %cx, %cx
        xor     %dx, %dx
        int     $0x21
2:      mov     $0x3F00, %ax
        mov     $2048, %cx
        mov     $buf, %dx
        int     $0x21
        jc      fail
        cmp     $2048, %ax
        je      2b
        dec     %di
        jnz     round
        mov     %es:0x6C, %ax
        sub     %si, %ax
        # print AX in decimal
        mov     $10, %cx
        xor     %di, %di
3:      xor     %dx, %dx
        div     %cx
        push    %dx
        inc     %di
        test    %ax, %ax
        jnz     3b
4:      pop     %dx
        add     $'0', %dl
        mov     $0x02, %ah
        int     $0x21
        dec     %di
        jnz     4b
        mov     $0x4C00, %ax
        int     $0x21
fail:   mov     $0x4C01, %ax
        int     $0x21
name:   .asciz  "TARVELL.NG"
buf:
