/* Linked beside lv.ld by a program that drops its start-up when it goes
   resident (LV.EXE): the resident part must not refer to anything dropped, so
   a call or an address of start-up code or data from it fails the link. */
NOCROSSREFS_TO(.startup_text .text .data .bss)
NOCROSSREFS_TO(.startup_data .text .data .bss)
