# Unit and screen tests on the simulated PC: one GoogleTest binary.
file(GLOB UNIT_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/unit/*.cpp)
if(UNIT_TEST_SOURCES)
    add_executable(lv_tests ${UNIT_TEST_SOURCES})
    target_link_libraries(lv_tests PRIVATE lv_engine GTest::gtest_main)
    target_include_directories(lv_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/unit)
    include(GoogleTest)
    gtest_discover_tests(lv_tests DISCOVERY_TIMEOUT 60)
endif()
include(${CMAKE_SOURCE_DIR}/tests/screen/screen_tests.cmake OPTIONAL)

# The far accessors take a fixed-memory field only at its own width: the right
# forms compile, each other case fails with its message.
set(FIELD_WIDTH_CASES
    "right_forms|"
    "byte_read_of_a_word|a byte read of a wider field"
    "byte_write_of_a_word|a byte write of a wider field"
    "word_read_of_a_byte|a word read of a field of another width"
    "word_read_of_a_doubleword|a word read of a field of another width"
    "word_read_of_an_array|a word read of a field of another width"
    "low_half_of_a_byte|peekLow\\(\\) reads half of a word or doubleword")
foreach(c IN LISTS FIELD_WIDTH_CASES)
    string(REPLACE "|" ";" parts "${c}")
    list(GET parts 0 name)
    list(GET parts 1 message)
    add_test(NAME field_width.${name}
             COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only -DCASE_${name}
                     -I${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests/compile/field_width.cpp)
    if(message)
        set_tests_properties(field_width.${name} PROPERTIES
                             PASS_REGULAR_EXPRESSION "static assertion failed: ${message}")
    endif()
endforeach()

# Every variable of the engine is an item of the state inventory.
add_test(NAME state_inventory_complete
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/compile/state_inventory.sh ${CMAKE_BINARY_DIR} ${CMAKE_SOURCE_DIR})

include(${CMAKE_SOURCE_DIR}/tests/soak/soak_tests.cmake OPTIONAL)
