/* Real-mode MZ image: a 32-byte MZ header, the code segment (Resident Header at
   offset 0 = PSP:0100h), then the data segment on the next paragraph.  Both
   segments start at address 0; the file order comes from the load addresses.
   DS = SS = CS + code paragraphs, computed by crt0, so no relocations. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

/* The least room for the start-up stack above the allocation area: LV's deepest
   start-up path measured 630 bytes (LVPROBE, tests/dos/stack-test.sh), and
   interrupts nest on it. */
__startup_stack = 1024;

SECTIONS
{
    .mzheader 0 : AT(0)
    {
        SHORT(0x5A4D)                               /* "MZ" */
        SHORT(__file_size % 512)                    /* bytes in the last page */
        SHORT((__file_size + 511) / 512)            /* pages */
        SHORT(0)                                    /* relocations */
        SHORT(2)                                    /* header paragraphs */
        SHORT(__min_alloc)                          /* paragraphs beyond the image */
        SHORT(__max_alloc)                          /* max alloc */
        SHORT(__code_paras)                         /* SS, relative */
        SHORT(__stack_top)                          /* SP */
        SHORT(0)                                    /* checksum */
        SHORT(_start)                               /* IP */
        SHORT(0)                                    /* CS, relative */
        SHORT(0x1C)                                 /* relocation table */
        SHORT(0)                                    /* overlay */
        LONG(0)
    }

    /* Going resident drops what only the start-up uses: its code (the files of
       src/startup and functions marked LV_STARTUP_ONLY, section .lvstartup)
       follows the resident code, its texts and zeroed data come first in the
       data segment. A program that goes resident without them links resident.ld
       too, which refuses a reference to either from the resident part. */
    .text 0 : AT(32)
    {
        KEEP(*(.lvheader))
        KEEP(*(.lvstubs))
        *(EXCLUDE_FILE(*/startup/*) .text.unlikely EXCLUDE_FILE(*/startup/*) .text.unlikely.*)
        *(EXCLUDE_FILE(*/startup/*) .text EXCLUDE_FILE(*/startup/*) .text.*)
        . = ALIGN(16);
    }
    __resident_code_end = ABSOLUTE(.);
    .startup_text __resident_code_end : AT(32 + __resident_code_end)
    {
        *(.lvstartup)
        __startup_only_end = ABSOLUTE(.);
        *(.text.unlikely .text.unlikely.* .text .text.*)
        . = ALIGN(16);
    }
    __code_end = .;
    __code_paras = __code_end / 16;

    .startup_data 0 : AT(32 + __code_end)
    {
        */startup/*(.rodata .rodata.* .data .data.* .bss .bss.*)
        . = ALIGN(16);
    }
    __resident_data = ABSOLUTE(.);
    .data __resident_data : AT(32 + __code_end + __resident_data)
    {
        *(.rodata .rodata.*)
        *(.data .data.*)
    }
    __data_end = .;

    .bss __data_end (NOLOAD) :
    {
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(16);
    }
    __bss_start = ADDR(.bss);
    __bss_end = .;
    /* The allocation area behind the zeroed data at its largest: LV's start-up
       names what it takes (the other programs take none). */
    __alloc_end = ALIGN(__bss_end + (DEFINED(lv_resident_alloc) ? lv_resident_alloc + lv_mouse_state_max : 0), 16);
    /* crt0's stack top; LV moves its stack to 128 bytes below the block's end */
    __stack_top = __alloc_end + __startup_stack;

    __file_size = 32 + __code_end + __data_end;
    /* Memory beyond the file's image, at least: the zeroed data, the allocation
       area and the start-up stack (with the 128 bytes above LV's). At most, for
       LV: what ends the block with a whole 64 KB data segment, all it uses, so
       that DOS can put it into an upper memory block (LH); the test programs take
       all there is. */
    __min_alloc = (__stack_top + 128 - __data_end + 15) / 16;
    __max_alloc = DEFINED(lv_resident_alloc) ? 0x1000 - (__data_end + 15) / 16 : 0xFFFF;
    ASSERT(__max_alloc >= __min_alloc, "the data segment exceeds 64 KB")

    /* Static constructors would never run: there must be none. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    ASSERT(SIZEOF(.init_array) == 0, "static objects with run-time constructors")

    /* going resident moves the resident data down behind the resident code */
    __resident_shift = (__resident_code_end - __resident_data) / 16;
    ASSERT(__resident_code_end >= __resident_data, "start-up data larger than the resident code")

    ASSERT(__code_end <= 0x10000, "code segment exceeds 64 KB")
    ASSERT(__stack_top <= 0xFF80, "data segment exceeds 64 KB")

    /DISCARD/ :
    {
        *(.comment) *(.note*) *(.eh_frame*) *(.gnu*) *(.debug*)
        *(.fini_array*) *(.dtors*)
    }
}
