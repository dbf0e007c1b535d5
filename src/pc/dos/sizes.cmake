# Prints the segment sizes of a DOS program from its ELF symbols.
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE syms)
foreach(s __code_end __data_end __bss_start __bss_end __stack_top __resident_code_end
        __resident_data)
    string(REGEX MATCH "([0-9a-fA-F]+) [A-Za-z] ${s}\n" m "${syms}")
    math(EXPR ${s} "0x${CMAKE_MATCH_1}")
endforeach()
math(EXPR zeroed "${__bss_end} - ${__bss_start}")
message("${NAME}: code ${__code_end} bytes, initialised data ${__data_end} bytes, "
        "zeroed data ${zeroed} bytes (start-up stack top ${__stack_top})")
math(EXPR dropCode "${__code_end} - ${__resident_code_end}")
math(EXPR keepData "${__bss_end} - ${__resident_data}")
math(EXPR free "65536 - ${__code_end}")
string(REGEX MATCH "([0-9a-fA-F]+) [A-Za-z] lv_resident_alloc\n" m "${syms}")
if(dropCode GREATER 0 AND m)
    math(EXPR alloc "0x${CMAKE_MATCH_1}")
    # the block Keep Process leaves: the PSP, the resident code, then the data from
    # its first resident byte to the end of the allocation area
    math(EXPR paras "16 + (${__resident_code_end} - ${__resident_data}) / 16 + (${__bss_end} + ${alloc} + 15) / 16")
    math(EXPR bytes "${paras} * 16")
    message("${NAME}: resident block ${bytes} bytes (${paras} paragraphs in its memory control block)")
endif()
if(dropCode GREATER 0 AND m)
    message("${NAME}: resident code ${__resident_code_end} bytes (start-up code ${dropCode} "
            "dropped), resident data and zeroed data ${keepData} bytes (start-up texts "
            "${__resident_data} dropped), ${free} bytes free in the code segment")
endif()
