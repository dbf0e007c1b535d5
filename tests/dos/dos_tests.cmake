# DOS programs and DOSBox tests of the dos preset.
set(LV_DOS_TESTS ${CMAKE_SOURCE_DIR}/tests/dos)

lv_dos_program(STUBTEST ${LV_DOS_TESTS}/stubtest.cpp ${LV_DOS_TESTS}/stubtest_asm.S
    ${CMAKE_SOURCE_DIR}/src/pc/services.cpp)

add_test(NAME stubtest
    COMMAND ${LV_DOS_TESTS}/stubtest.sh ${CMAKE_BINARY_DIR})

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
    add_test(NAME lvtest_driver
        COMMAND ${LV_DOS_TESTS}/driver/driver-test.sh ${CMAKE_BINARY_DIR})
else()
    message(STATUS "LVTEST.EXE not built: the script parser or key map is missing")
endif()
