// HOOK16's resident code: an INT 16h handler that counts its calls and chains to
// the handler before it. Everything lives in the code segment, which is all that
// stays resident.
        .code16
        .text
        .globl  h16_signature, h16_previous, h16_calls, h16_entry
h16_signature:  .ascii "HK16"           // h16_entry - 10: how -U knows the hook
h16_previous:   .long 0                 // h16_entry - 6
h16_calls:      .word 0                 // h16_entry - 2
h16_entry:
        incw    %cs:h16_calls
        ljmp    *%cs:h16_previous

        .section .note.GNU-stack, "", @progbits
