// Helpers of TASKTEST that need exact control of the registers.
        .code16
        .text

// The "application": every round loads all registers, the segment registers and
// the flags with known values on its own stack (SS = the segment given, ESP with
// its upper half set), waits for an interrupt (HLT, or INT 28h every other round)
// and checks that all of it and the stack pattern came back.  The pattern: the
// word at offset i is i ^ 5A5Ah, above SP (1000h..107Fh) and below it
// (0400h..0EFFh; the 256 bytes right below SP are where interrupt frames go).
// uint16_t tt_app(uint16_t ss, uint16_t maxRounds): EAX = ss, EDX = max rounds.
// Returns 0 when tt_stop was set, else the number of the failed check.
APP_ESP = 0x5AC31000
EAX0 = 0xA1B2C3D4
EBX0 = 0x13572468
ECX0 = 0xCAFE0F0F
EDX0 = 0x7E5D3C2B
ESI0 = 0x55AA33CC
EDI0 = 0x6B7C8D9E
EBP0 = 0x2C4E6F80
DS0 = 0x1234
ES0 = 0x2345
FS0 = 0x3456
GS0 = 0x4567
FLAGS_MASK = 0x0FD5                     // OF DF IF TF SF ZF AF PF CF
FLAGS_HLT = 0x0E95                      // OF DF IF SF AF PF CF
FLAGS_INT = 0x0655                      // DF IF ZF AF PF CF

.macro  loadregs flags
        mov     $DS0, %ax
        mov     %ax, %ds
        mov     $EAX0, %eax
        mov     $EBX0, %ebx
        mov     $ECX0, %ecx
        mov     $EDX0, %edx
        mov     $ESI0, %esi
        mov     $EDI0, %edi
        mov     $EBP0, %ebp
        pushw   $\flags
        popf
.endm

.macro  checkregs flags
        pushf
        cmp     $EAX0, %eax
        jne     f1
        cmp     $EBX0, %ebx
        jne     f2
        cmp     $ECX0, %ecx
        jne     f3
        cmp     $EDX0, %edx
        jne     f4
        cmp     $ESI0, %esi
        jne     f5
        cmp     $EDI0, %edi
        jne     f6
        cmp     $EBP0, %ebp
        jne     f7
        cmp     $APP_ESP - 2, %esp
        jne     f8
        pop     %ax
        and     $FLAGS_MASK, %ax
        cmp     $\flags, %ax
        jne     f9
.endm

        .globl  tt_app
tt_app:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        push    %ds
        push    %es
        push    %fs
        push    %gs
        mov     %esp, tt_engineEsp
        mov     %ax, tt_appSs
        mov     %dx, tt_roundsLeft
        movw    $0, tt_roundsDone
round:
        cmpb    $0, tt_stop
        jne     stopped
        cmpw    $0, tt_roundsLeft
        je      f17
        decw    tt_roundsLeft
        cli
        mov     tt_appSs, %ss
        mov     $APP_ESP, %esp
        mov     $FS0, %ax
        mov     %ax, %fs
        mov     $GS0, %ax
        mov     %ax, %gs
        mov     $ES0, %ax
        mov     %ax, %es
        testw   $1, tt_roundsDone
        jnz     viaInt28
        loadregs FLAGS_HLT
        hlt
        checkregs FLAGS_HLT
        jmp     segments
viaInt28:
        loadregs FLAGS_INT
        int     $0x28
        checkregs FLAGS_INT
segments:
        mov     %ds, %ax
        cmp     $DS0, %ax
        jne     f10
        mov     %es, %ax
        cmp     $ES0, %ax
        jne     f11
        mov     %fs, %ax
        cmp     $FS0, %ax
        jne     f12
        mov     %gs, %ax
        cmp     $GS0, %ax
        jne     f13
        mov     %cs:tt_dataSeg, %ax
        mov     %ax, %ds
        mov     %ss, %ax
        cmp     tt_appSs, %ax
        jne     f14
        mov     $0x1000, %si
1:      mov     %ss:(%si), %ax
        xor     $0x5A5A, %ax
        cmp     %si, %ax
        jne     f15
        add     $2, %si
        cmp     $0x1080, %si
        jb      1b
        mov     $0x0400, %si
1:      mov     %ss:(%si), %ax
        xor     $0x5A5A, %ax
        cmp     %si, %ax
        jne     f16
        add     $2, %si
        cmp     $0x0F00, %si
        jb      1b
        incw    tt_roundsDone
        jmp     round

        .irp    n, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17
f\n:    mov     $\n, %cl
        jmp     failed
        .endr
stopped:
        xor     %cl, %cl
failed:
        mov     %cs:tt_dataSeg, %ax
        mov     %ax, %ds
        cli
        mov     %ax, %ss
        mov     tt_engineEsp, %esp
        cld
        sti
        movzbl  %cl, %eax
        pop     %gs
        pop     %fs
        pop     %es
        pop     %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

// uint16_t tt_guard(void (*fn)(), uint32_t salt): EAX = fn, EDX = salt.  Calls fn
// with EBX, ESI, EDI, EBP set to values derived from salt and returns a bit mask
// of what did not survive the call: 1 EBX, 2 ESI, 4 EDI, 8 EBP, 16 ESP, 32 DF set,
// 64 IF changed.
P1 = 0x0B0B1111
P2 = 0x5151A5A5
P3 = 0xD1D1C3C3
P4 = 0xBEBE7777
        .globl  tt_guard
tt_guard:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   %edx                    // salt
        pushfl                          // the flags before
        pushl   %esp                    // the address above this slot
        mov     %eax, %ecx
        mov     %edx, %ebx
        xor     $P1, %ebx
        mov     %edx, %esi
        xor     $P2, %esi
        mov     %edx, %edi
        xor     $P3, %edi
        mov     %edx, %ebp
        xor     $P4, %ebp
        calll   *%ecx
        xor     %ecx, %ecx
        mov     8(%esp), %edx
        xor     %edx, %ebx
        cmp     $P1, %ebx
        je      1f
        or      $1, %cl
1:      xor     %edx, %esi
        cmp     $P2, %esi
        je      1f
        or      $2, %cl
1:      xor     %edx, %edi
        cmp     $P3, %edi
        je      1f
        or      $4, %cl
1:      xor     %edx, %ebp
        cmp     $P4, %ebp
        je      1f
        or      $8, %cl
1:      leal    4(%esp), %edx
        cmp     %edx, (%esp)
        je      1f
        or      $16, %cl
1:      pushfl
        popl    %edx
        test    $0x400, %dx
        jz      1f
        or      $32, %cl
1:      xor     4(%esp), %edx
        test    $0x200, %dx
        jz      1f
        or      $64, %cl
1:      cld
        movzbl  %cl, %eax
        add     $12, %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

        .globl  tt_dataSeg
tt_dataSeg:     .word 0                 // in the code segment: set by the test

        .bss
        .globl  tt_stop, tt_roundsDone
tt_engineEsp:   .long 0
tt_appSs:       .word 0
tt_roundsLeft:  .word 0
tt_roundsDone:  .word 0
tt_stop:        .byte 0

        .section .note.GNU-stack, "", @progbits
