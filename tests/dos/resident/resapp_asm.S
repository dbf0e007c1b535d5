// RESAPP's wait for a key: the popup of the resident engine happens inside an
// interrupt while the application sits in INT 16h, so every register, the flags
// and the application's stack must come back as they were.
        .code16
        .text

// uint32_t ra_wait(uint16_t mode, uint16_t ss): EAX = mode, EDX = ss.
// mode 0: INT 16h AH=00h; 1: AH=10h; 2: AH=01h polled until a key waits, then
// AH=00h; 3: a busy loop that checks every register (EAX too) and the flags on
// each turn and looks at the BIOS buffer itself, then AH=00h: the popup and every
// tick interrupt the program itself, not a BIOS call.  Runs on SS = ss, ESP = APP_ESP (upper half set), with DS, ES, FS, GS,
// EBX..EBP and DF set to known values.  The stack pattern: word at offset i is
// i ^ 5A5Ah, above SP (1000h..107Fh, must survive) and below it (0400h..0FFFh:
// what an interrupt overwrote there is measured, ra_lowest, and below 0C00h it
// is a fault).  Returns the key in the low word, 0 or the number of the failed
// check in the high word.
APP_ESP = 0x5AC31000
EAX0 = 0x9E8D7C6B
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
FLAGS_IN = 0x0681                       // DF IF SF CF
FLAGS_KEEP = 0x0700                     // DF IF TF: INT 16h hands back only status
FLAGS_WANT = 0x0600
FLAGS_WINDOW = 0x0ED5                   // OF DF IF SF ZF AF PF CF
FLAGS_DEFINED = 0x0FD5
PATTERN_LOW = 0x0400
PATTERN_SP = 0x1000
PATTERN_HIGH = 0x1080
STRICT_BELOW = 0x0C00                   // 1 KB below SP is the interrupts' at most

        .globl  ra_wait
ra_wait:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        push    %ds
        push    %es
        push    %fs
        push    %gs
        mov     %esp, %cs:ra_engineEsp
        mov     %ss, %cs:ra_engineSs
        mov     %ds, %cs:ra_dataSeg
        mov     %ax, %cs:ra_mode
        mov     %dx, %cs:ra_appSs
        cli
        mov     %dx, %ss
        mov     $APP_ESP, %esp
        // the pattern, with interrupts off so that no frame lands in it
        mov     %dx, %es
        mov     $PATTERN_LOW, %di
1:      mov     %di, %ax
        xor     $0x5A5A, %ax
        stosw
        cmp     $PATTERN_HIGH, %di
        jb      1b
        mov     $FS0, %ax
        mov     %ax, %fs
        mov     $GS0, %ax
        mov     %ax, %gs
        mov     $ES0, %ax
        mov     %ax, %es
        mov     $DS0, %ax
        mov     %ax, %ds
        mov     $EBX0, %ebx
        mov     $ECX0, %ecx
        mov     $EDX0, %edx
        mov     $ESI0, %esi
        mov     $EDI0, %edi
        mov     $EBP0, %ebp
        cmpw    $1, %cs:ra_mode
        je      viaEnhanced
        cmpw    $2, %cs:ra_mode
        je      viaPoll
        ja      viaSpin
        pushw   $FLAGS_IN
        popf
        mov     $0x0000, %ax
        int     $0x16
        jmp     returned
viaEnhanced:
        pushw   $FLAGS_IN
        popf
        mov     $0x1000, %ax
        int     $0x16
        jmp     returned
viaPoll:
        pushw   $FLAGS_IN
        popf
1:      mov     $0x0100, %ax
        int     $0x16
        jz      1b
        mov     $0x0000, %ax
        int     $0x16
        jmp     returned
viaSpin:
        pushw   $FLAGS_IN
        popf
        mov     $EAX0, %eax
spin:
        cli
        cmp     $EAX0, %eax
        jne     f16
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
        cmp     $APP_ESP, %esp
        jne     f8
        // A window with AX, CX and ES in use: interrupts on and known flags, all
        // status flags set, for as long as a LOOP of 2000 takes; an interrupt
        // must hand them back as they were.
        push    %ax
        push    %cx
        push    %es
        pushw   $FLAGS_WINDOW
        popf
        mov     $2000, %cx
1:      loop    1b
        pushf
        pop     %ax
        cli
        and     $FLAGS_DEFINED, %ax
        cmp     $FLAGS_WINDOW, %ax
        jne     spinFlags
        mov     $0x40, %ax
        mov     %ax, %es
        mov     %es:0x1A, %ax
        cmp     %es:0x1C, %ax
        pop     %es
        pop     %cx
        pop     %ax
        je      spin
        pushw   $FLAGS_IN
        popf
        mov     $0x0000, %ax
        int     $0x16
        jmp     returned
spinFlags:
        mov     %ax, %cs:ra_windowFlags
        pop     %es
        pop     %cx
        pop     %ax
        jmp     f17
returned:
        // the checks themselves with interrupts off: a tick must not come
        // between a compare and its jump
        pushf
        cli
        mov     %ax, %cs:ra_key
        pop     %ax
        and     $FLAGS_KEEP, %ax
        cmp     $FLAGS_WANT, %ax
        jne     f1
        cld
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
        cmp     $APP_ESP, %esp
        jne     f8
        mov     %ds, %ax
        cmp     $DS0, %ax
        jne     f9
        mov     %es, %ax
        cmp     $ES0, %ax
        jne     f10
        mov     %fs, %ax
        cmp     $FS0, %ax
        jne     f11
        mov     %gs, %ax
        cmp     $GS0, %ax
        jne     f12
        mov     %ss, %ax
        cmp     %cs:ra_appSs, %ax
        jne     f15
        mov     %cs:ra_dataSeg, %ax
        mov     %ax, %ds
        // above SP: all of it must be there
        mov     $PATTERN_SP, %si
1:      mov     %ss:(%si), %ax
        xor     $0x5A5A, %ax
        cmp     %si, %ax
        jne     f13
        add     $2, %si
        cmp     $PATTERN_HIGH, %si
        jb      1b
        // below SP: the lowest word an interrupt changed
        mov     $PATTERN_LOW, %si
1:      mov     %ss:(%si), %ax
        xor     $0x5A5A, %ax
        cmp     %si, %ax
        jne     2f
        add     $2, %si
        cmp     $PATTERN_SP, %si
        jb      1b
2:      cmp     %cs:ra_lowest, %si
        jae     3f
        mov     %si, %cs:ra_lowest
3:      cmp     $STRICT_BELOW, %si
        jb      f14
        xor     %cl, %cl
        jmp     done

        .irp    n, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17
f\n:    mov     %ecx, %cs:ra_seen + 8
        mov     $\n, %cl
        jmp     failed
        .endr
// What the registers held when a check failed, for the report.
failed:
        pushf
        popw    %cs:ra_seen + 32
        mov     %esp, %cs:ra_seen + 28
        mov     %eax, %cs:ra_seen
        mov     %ebx, %cs:ra_seen + 4
        mov     %edx, %cs:ra_seen + 12
        mov     %esi, %cs:ra_seen + 16
        mov     %edi, %cs:ra_seen + 20
        mov     %ebp, %cs:ra_seen + 24
done:
        cli
        mov     %cs:ra_engineSs, %ss
        mov     %cs:ra_engineEsp, %esp
        cld
        sti
        movzbl  %cl, %eax
        shl     $16, %eax
        mov     %cs:ra_key, %ax
        pop     %gs
        pop     %fs
        pop     %es
        pop     %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl

// In the code segment: reachable whatever DS holds.
        .globl  ra_lowest, ra_seen, ra_windowFlags
ra_engineEsp:   .long 0
ra_engineSs:    .word 0
ra_dataSeg:     .word 0
ra_mode:        .word 0
ra_appSs:       .word 0
ra_key:         .word 0
ra_lowest:      .word PATTERN_SP
ra_windowFlags: .word 0

        .text
// EAX, EBX, ECX (CL: the check), EDX, ESI, EDI, EBP, ESP, flags at the failure
ra_seen:        .fill 34, 1, 0

        .section .note.GNU-stack, "", @progbits
