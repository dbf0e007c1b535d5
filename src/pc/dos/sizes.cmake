# Prints the segment sizes of a DOS program from its ELF symbols; for LV.EXE also
# the block Keep Process leaves, what it keeps and what going resident drops.
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE syms)
foreach(s __code_end __data_end __bss_start __bss_end __stack_top __resident_code_end
        __resident_data __startup_only_end)
    string(REGEX MATCH "([0-9a-fA-F]+) [A-Za-z] ${s}\n" m "${syms}")
    math(EXPR ${s} "0x${CMAKE_MATCH_1}")
endforeach()
math(EXPR zeroed "${__bss_end} - ${__bss_start}")
message("${NAME}: code ${__code_end} bytes, initialised data ${__data_end} bytes, "
        "zeroed data ${zeroed} bytes (start-up stack top ${__stack_top})")
# LV's start-up names its allocation area: the other programs drop nothing
string(REGEX MATCH "([0-9a-fA-F]+) [A-Za-z] lv_resident_alloc\n" m "${syms}")
if(NOT m)
    return()
endif()
foreach(s lv_private_stack lv_hook_area lv_mouse_state_max lv_stubStack lv_stubStackTop)
    string(REGEX MATCH "([0-9a-fA-F]+) [A-Za-z] ${s}\n" m "${syms}")
    math(EXPR ${s} "0x${CMAKE_MATCH_1}")
endforeach()
math(EXPR alloc "${lv_private_stack} + ${lv_hook_area}")
# the block Keep Process leaves: the PSP, the resident code, then the data from its
# first resident byte to the end of the allocation area
math(EXPR paras "16 + (${__resident_code_end} - ${__resident_data}) / 16 + (${__bss_end} + ${alloc} + 15) / 16")
math(EXPR bytes "${paras} * 16")
math(EXPR parasMouse "16 + (${__resident_code_end} - ${__resident_data}) / 16 + (${__bss_end} + ${alloc} + ${lv_mouse_state_max} + 15) / 16")
math(EXPR bytesMouse "${parasMouse} * 16")
message("${NAME}: resident block ${bytes} bytes (${paras} paragraphs in its memory control "
        "block); with the largest Mouse State Buffer a mouse driver gets "
        "(${lv_mouse_state_max} bytes) ${bytesMouse} bytes (${parasMouse} paragraphs)")
math(EXPR keepData "${__data_end} - ${__resident_data}")
math(EXPR stub "${lv_stubStackTop} - ${lv_stubStack}")
message("${NAME}: kept (bytes): PSP 256, resident code ${__resident_code_end}, resident data "
        "${keepData}, zeroed data ${zeroed} (the stub stack's ${stub} of it), allocation area "
        "${alloc} (Private Stack Area ${lv_private_stack}, Hook List ${lv_hook_area}), Mouse "
        "State Buffer 0 to ${lv_mouse_state_max}")
math(EXPR dropCode "${__code_end} - ${__resident_code_end}")
math(EXPR dropMarked "${__startup_only_end} - ${__resident_code_end}")
math(EXPR dropFiles "${__code_end} - ${__startup_only_end}")
math(EXPR free "65536 - ${__code_end}")
message("${NAME}: dropped (bytes): start-up code ${dropCode} (the files of src/startup ${dropFiles}, "
        "functions marked LV_STARTUP_ONLY and crt0's entry ${dropMarked}), start-up texts and "
        "zeroed data ${__resident_data}; ${free} bytes free in the code segment")
