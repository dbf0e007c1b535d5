# DOS programs and DOSBox tests of the dos preset.
set(LV_DOS_TESTS ${CMAKE_SOURCE_DIR}/tests/dos)

lv_dos_program(STUBTEST ${LV_DOS_TESTS}/stubtest.cpp ${LV_DOS_TESTS}/stubtest_asm.S
    ${CMAKE_SOURCE_DIR}/src/pc/services.cpp)

add_test(NAME stubtest
    COMMAND ${LV_DOS_TESTS}/stubtest.sh ${CMAKE_BINARY_DIR})
