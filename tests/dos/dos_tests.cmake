# DOS programs and DOSBox tests of the dos preset.
set(LV_DOS_TESTS ${CMAKE_SOURCE_DIR}/tests/dos)

lv_dos_program(STUBTEST ${LV_DOS_TESTS}/stubtest.cpp ${LV_DOS_TESTS}/stubtest_asm.S
    ${CMAKE_SOURCE_DIR}/src/pc/services.cpp)

add_test(NAME stubtest
    COMMAND ${LV_DOS_TESTS}/stubtest.sh ${CMAKE_BINARY_DIR})

lv_dos_program(TASKTEST ${LV_DOS_TESTS}/tasktest.cpp ${LV_DOS_TESTS}/tasktest_asm.S
    ${CMAKE_SOURCE_DIR}/src/pc/services.cpp)
add_test(NAME tasktest
    COMMAND ${LV_DOS_TESTS}/tasktest.sh ${CMAKE_BINARY_DIR})

# The script driver needs the shared script parser and key map.
set(LVTEST_SCRIPT_SOURCE ${CMAKE_SOURCE_DIR}/src/pc/script.cpp CACHE FILEPATH
    "script parser linked into LVTEST.EXE")
set(LVTEST_KEYMAP_SOURCE ${CMAKE_SOURCE_DIR}/src/pc/keymap.cpp CACHE FILEPATH
    "key map linked into LVTEST.EXE")
if(EXISTS ${LVTEST_SCRIPT_SOURCE} AND EXISTS ${LVTEST_KEYMAP_SOURCE})
    lv_dos_program(LVTEST ${LV_DOS_TESTS}/driver/lvtest.cpp
        ${CMAKE_SOURCE_DIR}/src/pc/services.cpp
        ${LVTEST_SCRIPT_SOURCE} ${LVTEST_KEYMAP_SOURCE})
    lv_dos_program(KEYECHO ${LV_DOS_TESTS}/driver/keyecho.cpp
        ${CMAKE_SOURCE_DIR}/src/pc/services.cpp)
    lv_dos_program(PRNTEST ${LV_DOS_TESTS}/driver/prntest.cpp
        ${CMAKE_SOURCE_DIR}/src/pc/services.cpp)
    add_test(NAME lvtest_driver
        COMMAND ${LV_DOS_TESTS}/driver/driver-test.sh ${CMAKE_BINARY_DIR})
else()
    message(STATUS "LVTEST.EXE not built: the script parser or key map is missing")
endif()

# The screen tests of the simulated PC, played in DOSBox against LV.EXE and compared
# with the same expected screens. Scripts that need a host option (another display,
# more rows), that say "# dos: no" or that use the player's own words (`bios`,
# `buffer`, `second`, `hook`, `unhook`, an `app` other than keyecho, which
# KEYECHO.EXE plays) are
# the simulated PC's alone. The comparison
# tool is a host program, built in the host build folder.
set(LV_HOST_BUILD ${CMAKE_SOURCE_DIR}/build/host CACHE PATH "the host build, for its tools")
add_custom_target(host_tools ALL
    COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR} -B ${LV_HOST_BUILD} -G Ninja
            -DCMAKE_BUILD_TYPE=RelWithDebInfo
    COMMAND ${CMAKE_COMMAND} --build ${LV_HOST_BUILD} --target scrtool lv lvc lvman
    COMMENT "building the host tools the DOS tests use" VERBATIM)
if(TARGET LVTEST.elf)
    file(GLOB LV_SCREEN_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/screen/*.script)
    foreach(script ${LV_SCREEN_SCRIPTS})
        get_filename_component(name ${script} NAME_WE)
        file(STRINGS ${script} argsLine REGEX "^# args:" LIMIT_COUNT 1)
        file(STRINGS ${script} dosLine REGEX "^# dos:[ \t]*no" LIMIT_COUNT 1)
        file(STRINGS ${script} hostWords REGEX "^(app|bios|buffer|second|hook|unhook)[ \t]")
        list(FILTER hostWords EXCLUDE REGEX "^app[ \t]+keyecho")
        string(REGEX REPLACE "^# args:[ \t]*" "" argsLine "${argsLine}")
        string(REGEX REPLACE "(^| )--( .*|$)" "" hostArgs "${argsLine}")
        if(dosLine OR hostWords OR NOT hostArgs STREQUAL "")
            continue()
        endif()
        add_test(NAME dos_screen.${name}
            COMMAND ${LV_DOS_TESTS}/screen-test.sh ${CMAKE_BINARY_DIR}
                    ${LV_HOST_BUILD}/scrtool ${script}
                    ${CMAKE_SOURCE_DIR}/tests/screen/expected
                    ${CMAKE_SOURCE_DIR}/tests/screen/fixtures/${name})
    endforeach()
endif()

# A database lvman builds from test pages, browsed, searched and followed in
# DOSBox with the simulated PC's screens
if(TARGET LVTEST.elf)
    add_test(NAME dos_lvman
        COMMAND ${LV_DOS_TESTS}/lvman-test.sh ${CMAKE_BINARY_DIR} ${LV_HOST_BUILD}/lvman
                ${LV_HOST_BUILD}/lv ${LV_HOST_BUILD}/scrtool)
    set_tests_properties(dos_lvman PROPERTIES TIMEOUT 120)
endif()

add_test(NAME dos_options
    COMMAND ${LV_DOS_TESTS}/options-test.sh ${CMAKE_BINARY_DIR} ${LV_HOST_BUILD}/lv)

# The viewer's deepest paths through LVPROBE.EXE: how deep the start-up stack
# goes, and the same screens with everything below SP overwritten; and the
# resident popup's, on the Private Stack Area.
if(TARGET LVPROBE.elf AND TARGET LVTEST.elf)
    add_test(NAME dos_stack
        COMMAND ${LV_DOS_TESTS}/stack-test.sh ${CMAKE_BINARY_DIR} ${LV_HOST_BUILD}/scrtool
                ${CMAKE_SOURCE_DIR}/tests/screen ${LV_DOS_TESTS}/stack)
endif()

# The resident engine end to end: DOSBox in an X server of its own (Xvfb), real
# key presses through xdotool, and DOS programs of ours that check what the
# engine must leave alone and write what they saw into files.
set(LV_RESIDENT_TESTS ${LV_DOS_TESTS}/resident)
lv_dos_program(RESAPP ${LV_RESIDENT_TESTS}/resapp.cpp ${LV_RESIDENT_TESTS}/resapp_asm.S
    ${CMAKE_SOURCE_DIR}/src/pc/services.cpp)
lv_dos_program(SCRDUMP ${LV_RESIDENT_TESTS}/scrdump.cpp ${CMAKE_SOURCE_DIR}/src/pc/services.cpp)
lv_dos_program(MEMSNAP ${LV_RESIDENT_TESTS}/memsnap.cpp ${CMAKE_SOURCE_DIR}/src/pc/services.cpp)
lv_dos_program(HOOK16 ${LV_RESIDENT_TESTS}/hook16.cpp ${LV_RESIDENT_TESTS}/hook16_asm.S
    ${CMAKE_SOURCE_DIR}/src/pc/services.cpp)
lv_dos_program(VMEXIT ${LV_RESIDENT_TESTS}/vmexit.cpp ${CMAKE_SOURCE_DIR}/src/pc/services.cpp)
# Each resident test runs on two machines: DOSBox (dos_resident_*) and FreeDOS
# under QEMU (freedos_resident_*, tests/dos/resident/qemu-freedos.sh), which
# skips with one line when its boot floppy is missing, except in CI
# (LV_REQUIRE_FREEDOS=1). DOSBox and Xvfb end by themselves after 90 s, QEMU
# after 200 s (XD_TIMEOUT); each test before that. FREEDOS_ONLY: a test of what
# DOSBox does not have.
function(lv_resident_test case)
    cmake_parse_arguments(PARSE_ARGV 1 arg "FREEDOS_ONLY" "" "")
    set(args ${arg_UNPARSED_ARGUMENTS})
    if(NOT arg_FREEDOS_ONLY)
        add_test(NAME dos_resident_${case}
            COMMAND ${LV_RESIDENT_TESTS}/${case}-test.sh ${CMAKE_BINARY_DIR} ${args})
        set_tests_properties(dos_resident_${case} PROPERTIES
            ENVIRONMENT LV_MACHINE=dosbox TIMEOUT 120)
    endif()
    add_test(NAME freedos_resident_${case}
        COMMAND ${LV_RESIDENT_TESTS}/${case}-test.sh ${CMAKE_BINARY_DIR} ${args})
    set_tests_properties(freedos_resident_${case} PROPERTIES
        ENVIRONMENT LV_MACHINE=freedos TIMEOUT 240 SKIP_RETURN_CODE 77)
endfunction()
lv_resident_test(app)
lv_resident_test(unload)
lv_resident_test(prompt)
lv_resident_test(lookup ${LV_HOST_BUILD}/lvc ${CMAKE_SOURCE_DIR}/tests/screen/fixtures/autolookup)
lv_resident_test(paste ${LV_HOST_BUILD}/lvc)
lv_resident_test(graykeys)
lv_resident_test(biosdata)
lv_resident_test(busy FREEDOS_ONLY)
# LH LV with DOSBox's upper memory blocks (DOSBox only: the FreeDOS floppy loads
# no upper memory manager)
add_test(NAME dos_resident_loadhigh
    COMMAND ${LV_RESIDENT_TESTS}/loadhigh-test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(dos_resident_loadhigh PROPERTIES TIMEOUT 120)
