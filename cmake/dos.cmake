# Real-mode DOS build: LV.EXE, the DOS test programs and their DOSBox tests.
enable_language(ASM)
enable_testing()

set(LV_DOS_DIR ${CMAKE_SOURCE_DIR}/src/pc/dos)
set(LV_LINK_SCRIPT ${LV_DOS_DIR}/lv.ld)
set(LV_DOS_PLATFORM ${LV_DOS_DIR}/crt0.S ${LV_DOS_DIR}/stubs.S
    ${LV_DOS_DIR}/platform.cpp ${LV_DOS_DIR}/runtime.cpp ${LV_DOS_DIR}/task.S
    ${LV_DOS_DIR}/probe.S ${LV_DOS_DIR}/probe.cpp)
# gcc must not turn the runtime's own loops into calls of itself
set_source_files_properties(${LV_DOS_DIR}/runtime.cpp PROPERTIES
    COMPILE_OPTIONS -fno-tree-loop-distribute-patterns)

set(CMAKE_CXX_LINK_EXECUTABLE
    "${CMAKE_LINKER} -m elf_i386 -nostdlib --gc-sections -T ${LV_LINK_SCRIPT} <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")

# The compiler flags of every DOS program, also for the offsets below.
function(lv_dos_compile_options target)
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src)
    target_compile_definitions(${target} PRIVATE LV_DOS=1)
    target_compile_options(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wno-missing-field-initializers>)
    # As small as gcc makes it (DOS keeps the resident part): no stack alignment
    # beyond 4 bytes and data aligned only as the ABI asks; nothing here needs more.
    # Here rather than in the toolchain's cached flags, so that a build folder
    # configured earlier takes them too.
    target_compile_options(${target} PRIVATE
        $<$<COMPILE_LANGUAGE:CXX>:-Oz -mpreferred-stack-boundary=2 -malign-data=abi>)
endfunction()

# The assembly's offsets and constants from the C++ definitions (asm-offsets.cpp):
# a struct changed in C++ changes the assembly with it.
add_library(lv_asm_offsets OBJECT ${LV_DOS_DIR}/asm-offsets.cpp)
lv_dos_compile_options(lv_asm_offsets)
set(LV_GENERATED ${CMAKE_BINARY_DIR}/generated)
add_custom_command(OUTPUT ${LV_GENERATED}/asm-offsets.h
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOBJECT=$<TARGET_OBJECTS:lv_asm_offsets>
            -DOUT=${LV_GENERATED}/asm-offsets.h -P ${LV_DOS_DIR}/asm-offsets.cmake
    DEPENDS $<TARGET_OBJECTS:lv_asm_offsets> ${LV_DOS_DIR}/asm-offsets.cmake
    COMMENT "the assembly's offsets from the C++ definitions" VERBATIM)
add_custom_target(lv_asm_offsets_h DEPENDS ${LV_GENERATED}/asm-offsets.h)
set_source_files_properties(${LV_DOS_DIR}/crt0.S ${LV_DOS_DIR}/stubs.S ${LV_DOS_DIR}/task.S
    ${LV_DOS_DIR}/probe.S PROPERTIES OBJECT_DEPENDS ${LV_GENERATED}/asm-offsets.h)

# lv_dos_program(NAME sources...): NAME.elf linked by our script, NAME.EXE beside
# it, segment sizes printed on every build.
function(lv_dos_program name)
    add_executable(${name}.elf ${ARGN} ${LV_DOS_PLATFORM})
    lv_dos_compile_options(${name}.elf)
    target_include_directories(${name}.elf PRIVATE ${LV_GENERATED})
    add_dependencies(${name}.elf lv_asm_offsets_h)
    set_target_properties(${name}.elf PROPERTIES LINK_DEPENDS "${LV_LINK_SCRIPT};${LV_DOS_DIR}/sizes.cmake")
    add_custom_command(TARGET ${name}.elf POST_BUILD
        COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${name}.elf>
                ${CMAKE_BINARY_DIR}/${name}.EXE
        COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DELF=$<TARGET_FILE:${name}.elf>
                -DNAME=${name}.EXE -P ${LV_DOS_DIR}/sizes.cmake
        VERBATIM)
endfunction()

# Until the start-up provides the program entry, LV.EXE is a placeholder of the
# platform layer alone (LV_DOS_PLACEHOLDER forces it while the engine is
# incomplete).
set(_lv_has_main FALSE)
foreach(src ${ENGINE_SOURCES})
    file(STRINGS ${src} _hits REGEX "lv_main[ \t]*\\(")
    if(_hits)
        set(_lv_has_main TRUE)
    endif()
endforeach()
option(LV_DOS_PLACEHOLDER "LV.EXE from the placeholder entry only" OFF)
# The start-up's files are dropped when the engine goes resident: their strings
# must not be merged with the resident ones.
file(GLOB _lv_startup_sources ${CMAKE_SOURCE_DIR}/src/startup/*.cpp)
set_source_files_properties(${_lv_startup_sources} PROPERTIES COMPILE_OPTIONS -fno-merge-constants)
if(_lv_has_main AND NOT LV_DOS_PLACEHOLDER)
    lv_dos_program(LV ${ENGINE_SOURCES} ${PC_COMMON_SOURCES})
    # the same engine with the stack probe: STACK.TXT at exit (src/pc/dos/probe.cpp)
    lv_dos_program(LVPROBE ${ENGINE_SOURCES} ${PC_COMMON_SOURCES})
    target_compile_definitions(LVPROBE.elf PRIVATE LV_STACK_PROBE=1)
    # both drop their start-up when they go resident: nothing resident may refer to it
    foreach(t LV.elf LVPROBE.elf)
        target_link_options(${t} PRIVATE ${LV_DOS_DIR}/resident.ld)
        set_property(TARGET ${t} APPEND PROPERTY LINK_DEPENDS ${LV_DOS_DIR}/resident.ld)
    endforeach()
else()
    lv_dos_program(LV ${CMAKE_SOURCE_DIR}/tests/dos/lvstub.cpp
        ${CMAKE_SOURCE_DIR}/src/pc/services.cpp)
endif()

include(${CMAKE_SOURCE_DIR}/tests/dos/dos_tests.cmake OPTIONAL)

include(cmake/guides.cmake OPTIONAL)
include(cmake/dos_archive.cmake)
