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
# `buffer`, `second`, an `app` other than keyecho, which KEYECHO.EXE plays) are
# the simulated PC's alone. The comparison
# tool is a host program, built in the host build folder.
set(LV_HOST_BUILD ${CMAKE_SOURCE_DIR}/build/host CACHE PATH "the host build, for its tools")
add_custom_target(host_tools ALL
    COMMAND ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR} -B ${LV_HOST_BUILD} -G Ninja
            -DCMAKE_BUILD_TYPE=RelWithDebInfo
    COMMAND ${CMAKE_COMMAND} --build ${LV_HOST_BUILD} --target scrtool lv lvc
    COMMENT "building the host tools the DOS tests use" VERBATIM)
if(TARGET LVTEST.elf)
    file(GLOB LV_SCREEN_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/screen/*.script)
    foreach(script ${LV_SCREEN_SCRIPTS})
        get_filename_component(name ${script} NAME_WE)
        file(STRINGS ${script} argsLine REGEX "^# args:" LIMIT_COUNT 1)
        file(STRINGS ${script} dosLine REGEX "^# dos:[ \t]*no" LIMIT_COUNT 1)
        file(STRINGS ${script} hostWords REGEX "^(app|bios|buffer|second)[ \t]")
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
add_test(NAME dos_resident_app
    COMMAND ${LV_RESIDENT_TESTS}/app-test.sh ${CMAKE_BINARY_DIR})
add_test(NAME dos_resident_unload
    COMMAND ${LV_RESIDENT_TESTS}/unload-test.sh ${CMAKE_BINARY_DIR})
add_test(NAME dos_resident_prompt
    COMMAND ${LV_RESIDENT_TESTS}/prompt-test.sh ${CMAKE_BINARY_DIR})
add_test(NAME dos_resident_lookup
    COMMAND ${LV_RESIDENT_TESTS}/lookup-test.sh ${CMAKE_BINARY_DIR} ${LV_HOST_BUILD}/lvc
            ${CMAKE_SOURCE_DIR}/tests/screen/fixtures/autolookup)
add_test(NAME dos_resident_paste
    COMMAND ${LV_RESIDENT_TESTS}/paste-test.sh ${CMAKE_BINARY_DIR} ${LV_HOST_BUILD}/lvc)
# DOSBox and Xvfb end by themselves after 90 s (XD_TIMEOUT); the test before that.
set_tests_properties(dos_resident_app dos_resident_unload dos_resident_prompt
    dos_resident_lookup dos_resident_paste PROPERTIES TIMEOUT 120)
# LH LV with DOSBox's upper memory blocks
add_test(NAME dos_resident_loadhigh
    COMMAND ${LV_RESIDENT_TESTS}/loadhigh-test.sh ${CMAKE_BINARY_DIR})
set_tests_properties(dos_resident_loadhigh PROPERTIES TIMEOUT 120)
